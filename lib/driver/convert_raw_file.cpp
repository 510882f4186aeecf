#include "plenvik/convert_raw_file.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "binary/binary_converter.h"
#include "plenvik/binary_layout.h"
#include "plenvik/description.h"
#include "plenvik/definition_reader.h"
#include "delimited/delimited_converter.h"
#include "plenvik/field_table.h"
#include "definition/field_table_file.h"
#include "plenvik/file_handle.h"
#include "plenvik/platform.h"
#include "sinks/text_column_sink.h"

namespace plenvik {

namespace {

constexpr char kCommentCharacter = '#';
constexpr char kDelimiter = ',';
constexpr std::string_view kTerminator = "\r\n";

// The file that writing to `path` would replace. Nothing where no file is yet
// (whether it can be created is for opening it to tell), and nothing for a
// character device: the null device or a terminal keeps nothing written to
// it, so writing there can destroy no file, and callers send what they do not
// want to keep to the null device.
std::optional<FileIdentity> fileReplacedAt(const char* path) {
  if (isCharacterDevice(path)) return std::nullopt;
  return identityOfPath(path);
}

// Checks, before anything is created or emptied, that writing the table and
// the output can destroy neither input nor each other. Reports the first
// clash and returns false. Two names of one file that does not exist yet
// show as one file only once the output is created: that is checked later.
bool outputsSpareInputs(std::FILE* definition, std::FILE* raw, const char* tablePath,
                        const char* outputPath, Reporter& reporter) {
  const auto definitionFile = identityOfStream(definition);
  const auto rawFile = identityOfStream(raw);
  const auto tableFile = fileReplacedAt(tablePath);
  const auto outputFile = fileReplacedAt(outputPath);

  const auto isInput = [&](const std::optional<FileIdentity>& file) {
    return file && ((definitionFile && *file == *definitionFile) || (rawFile && *file == *rawFile));
  };
  for (const auto& [path, file] :
       {std::pair{outputPath, outputFile}, std::pair{tablePath, tableFile}}) {
    if (isInput(file)) {
      reportError(reporter, "%s: Error: '%s' is an input file; it would be overwritten.\n",
                  programName, path);
      return false;
    }
  }
  if (tableFile && tableFile == outputFile) {
    reportError(reporter, "%s: Error: The table file and the output file are both '%s'.\n",
                programName, outputPath);
    return false;
  }
  return true;
}

// Reads the table and converts; the sink is begun here, finished by the caller.
// Fills `description` once the instrument's columns are known.
int convertTable(const OpenInputs& inputs, FieldTable& table, FrameSink& sink,
                 const ConversionOptions& options, Reporter& reporter, ConversionStats& stats,
                 Description& description, ScanOutcome& outcome) {
  readDefinitionFile(inputs.definition, table, kCommentCharacter, reporter);
  if (inputs.tablePath != nullptr) writeFieldTable(inputs.tablePath, table, reporter);

  const std::string_view instrument =
      table.count > 0 ? textOf(table.records[0].name) : std::string_view();
  if (instrument == "VLF_INSTRUMENT") {
    stats.instrument = InstrumentKind::kDelimited;
    description = delimitedDescription(table);
    sink.begin(description);
    outcome = convertDelimitedFrames(table, description, inputs.raw, sink, kDelimiter, kTerminator,
                                     options, stats);
    return 0;
  }
  if (instrument == "INSTRUMENT") {
    stats.instrument = InstrumentKind::kBinary;
    const std::int32_t frameLength = prepareBinaryLayout(table, reporter);
    if (frameLength == 0) return 1;
    const BinaryLayout layout = makeBinaryLayout(table, frameLength);
    description = layout.description;
    sink.begin(description);
    outcome = convertBinaryFrames(layout, inputs.raw, sink, reporter, options, stats);
    return 0;
  }
  reportError(reporter, "%s: Error: Unknown Instrument specified in %s.\n", programName,
              inputs.definitionPath);
  return 1;
}

int convertOrThrow(const OpenInputs& inputs, FrameSink& sink, const ConversionOptions& options,
                   Reporter& reporter, ConversionStats& stats) {
  std::unique_ptr<FieldTable> ownTable;
  FieldTable* table = inputs.table;
  if (table == nullptr) {
    ownTable = std::make_unique<FieldTable>();
    table = ownTable.get();
  }
  // A stop ends reading as a failed read does; the answer is kept, so that
  // the stop, not a read failure, is reported.
  bool stopped = false;
  ConversionOptions watched = options;
  if (options.stopRequested) {
    watched.stopRequested = [&stopped, &ask = options.stopRequested] {
      stopped = stopped || ask();
      return stopped;
    };
  }
  ScanOutcome outcome = ScanOutcome::kScanned;
  Description description;
  int status = convertTable(inputs, *table, sink, watched, reporter, stats, description, outcome);
  if (outcome == ScanOutcome::kReadFailed || stopped) status = 1;
  description.instrument = stats.instrument;
  description.counts = stats;
  description.definitionName = std::filesystem::path(inputs.definitionPath).filename().string();
  // A late failure (a full disk noticed on close) must not pass for success;
  // a failed write outweighs a failed read.
  const bool written =
      sink.finish(description, status == 0) && outcome != ScanOutcome::kWriteFailed;
  stats.bytesWritten = sink.bytesWritten();
  if (stopped) {
    reportError(reporter, "%s: Error: Conversion of '%s' stopped.\n", programName, inputs.rawPath);
  }
  if (!written) {
    reportError(reporter, "%s: Error: Writing '%s' failed.\n", programName, inputs.outputPath);
    return 1;
  }
  if (outcome == ScanOutcome::kReadFailed && !stopped) {
    reportError(reporter, "%s: Error: Cannot read '%s'.\n", programName, inputs.rawPath);
  }
  return status;
}

int convertPaths(const char* definitionPath, const char* tablePath, const char* rawPath,
                 const char* outputPath, const ConversionOptions& options, Reporter& reporter,
                 ConversionStats& stats) {
  FileHandle definition(std::fopen(definitionPath, "rb"));
  if (!definition) {
    reportError(reporter, "%s: Error: Cannot open '%s' for reading.\n", programName,
                definitionPath);
    return 1;
  }
  FileHandle raw(std::fopen(rawPath, "rb"));
  if (!raw) {
    reportError(reporter, "%s: Error: Cannot open '%s' for reading.\n", programName, rawPath);
    return 1;
  }
  if (!outputsSpareInputs(definition.get(), raw.get(), tablePath, outputPath, reporter)) return 1;
  const bool outputExisted = identityOfPath(outputPath).has_value();
  std::unique_ptr<FrameSink> sink = options.createSink ? options.createSink(outputPath, reporter)
                                                       : TextColumnSink::create(outputPath);
  if (!sink) {
    reportError(reporter, "%s: Error: Cannot open '%s' for writing.\n", programName, outputPath);
    return 1;
  }
  // Two spellings of one file that does not exist yet ("out.txt" and
  // "./out.txt") show as one file only once it is created; the table would
  // then be written into the output. A path that cannot be created is
  // reported above as such, not as a clash.
  if (const auto created = fileReplacedAt(outputPath);
      created && fileReplacedAt(tablePath) == created) {
    sink.reset();
    if (!outputExisted) removeRegularFile(outputPath);
    reportError(reporter, "%s: Error: The table file and the output file are both '%s'.\n",
                programName, outputPath);
    return 1;
  }
  const OpenInputs inputs{definition.get(), definitionPath, raw.get(),
                          rawPath,          tablePath,      outputPath};
  return convertOrThrow(inputs, *sink, options, reporter, stats);
}

}  // namespace

int convertOpenFiles(const OpenInputs& inputs, FrameSink& sink, const ConversionOptions& options,
                     Reporter& reporter, ConversionStats& stats) {
  try {
    return convertOrThrow(inputs, sink, options, reporter, stats);
  } catch (const std::exception&) {
    // Only memory can run out here; nothing may escape to the caller.
    reportError(reporter, "%s: Error: Out of memory.\n", programName);
    return 1;
  }
}

int convertRawFile(const char* definitionPath, const char* tablePath, const char* rawPath,
                   const char* outputPath, const ConversionOptions& options, Reporter& reporter,
                   ConversionStats* stats) {
  ConversionStats localStats;
  try {
    return convertPaths(definitionPath, tablePath, rawPath, outputPath, options, reporter,
                        stats != nullptr ? *stats : localStats);
  } catch (const std::exception&) {
    reportError(reporter, "%s: Error: Out of memory.\n", programName);
    return 1;
  }
}

}  // namespace plenvik
