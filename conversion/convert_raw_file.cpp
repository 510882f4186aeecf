#include "convert_raw_file.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

#include "binary_converter.h"
#include "definition_reader.h"
#include "delimited_converter.h"
#include "field_table.h"
#include "field_table_file.h"
#include "file_handle.h"
#include "module_streams.h"
#include "platform.h"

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
bool outputsSpareInputs(std::FILE* definition, std::FILE* raw,
                        const char* tablePath, const char* outputPath) {
  const auto definitionFile = identityOfStream(definition);
  const auto rawFile = identityOfStream(raw);
  const auto tableFile = fileReplacedAt(tablePath);
  const auto outputFile = fileReplacedAt(outputPath);

  const auto isInput = [&](const std::optional<FileIdentity>& file) {
    return file && ((definitionFile && *file == *definitionFile) ||
                    (rawFile && *file == *rawFile));
  };
  for (const auto& [path, file] : {std::pair{outputPath, outputFile},
                                   std::pair{tablePath, tableFile}}) {
    if (isInput(file)) {
      modulePrint(moduleErr,
                  "%s: Error: '%s' is an input file; it would be overwritten.\n",
                  programName, path);
      return false;
    }
  }
  if (tableFile && tableFile == outputFile) {
    modulePrint(moduleErr,
                "%s: Error: The table file and the output file are both '%s'.\n",
                programName, outputPath);
    return false;
  }
  return true;
}

int reportOutcome(ScanOutcome outcome, const char* rawPath, const char* outputPath) {
  switch (outcome) {
    case ScanOutcome::kScanned:
      return 0;
    case ScanOutcome::kLayoutRejected:
      return 1;
    case ScanOutcome::kReadFailed:
      modulePrint(moduleErr, "%s: Error: Cannot read '%s'.\n", programName, rawPath);
      return 1;
    case ScanOutcome::kWriteFailed:
      modulePrint(moduleErr, "%s: Error: Writing '%s' failed.\n", programName, outputPath);
      return 1;
  }
  return 1;
}

int convert(const char* definitionPath, const char* tablePath, const char* rawPath,
            const char* outputPath, ConversionStats& stats) {
  FileHandle definition(std::fopen(definitionPath, "rb"));
  if (!definition) {
    modulePrint(moduleErr, "%s: Error: Cannot open '%s' for reading.\n", programName,
                definitionPath);
    return 1;
  }
  FileHandle raw(std::fopen(rawPath, "rb"));
  if (!raw) {
    modulePrint(moduleErr, "%s: Error: Cannot open '%s' for reading.\n", programName,
                rawPath);
    return 1;
  }
  if (!outputsSpareInputs(definition.get(), raw.get(), tablePath, outputPath)) return 1;
  const bool outputExisted = identityOfPath(outputPath).has_value();
  FileHandle output(std::fopen(outputPath, "wb"));
  if (!output) {
    modulePrint(moduleErr, "%s: Error: Cannot open '%s' for writing.\n", programName,
                outputPath);
    return 1;
  }
  // Two spellings of one file that does not exist yet ("out.txt" and
  // "./out.txt") show as one file only once it is created; the table would
  // then be written into the output. A path that cannot be created is
  // reported above as such, not as a clash.
  if (const auto created = identityOfStream(output.get());
      created && fileReplacedAt(tablePath) == created) {
    output.close();
    if (!outputExisted) std::remove(outputPath);
    modulePrint(moduleErr, "%s: Error: The table file and the output file are both '%s'.\n",
                programName, outputPath);
    return 1;
  }

  const std::unique_ptr<FieldTable> table(new (std::nothrow) FieldTable);
  if (!table) {
    modulePrint(moduleErr, "%s: Error: Out of memory.\n", programName);
    return 1;
  }
  readDefinitionFile(definition.get(), *table, kCommentCharacter);
  definition.close();
  writeFieldTable(tablePath, *table);

  const std::string_view instrument =
      table->count > 0 ? textOf(table->records[0].name) : std::string_view();
  int status = 1;
  if (instrument == "VLF_INSTRUMENT") {
    stats.instrument = InstrumentKind::kDelimited;
    status = reportOutcome(convertDelimitedFrames(*table, raw.get(), output.get(),
                                                  kDelimiter, kTerminator, stats),
                           rawPath, outputPath);
  } else if (instrument == "INSTRUMENT") {
    stats.instrument = InstrumentKind::kBinary;
    status = reportOutcome(convertBinaryFrames(*table, raw.get(), output.get(), stats),
                           rawPath, outputPath);
  } else {
    modulePrint(moduleErr, "%s: Error: Unknown Instrument specified in %s.\n",
                programName, definitionPath);
  }
  raw.close();
  // A late failure (a full disk noticed on close) must not pass for success.
  if (!output.close() && status == 0) {
    modulePrint(moduleErr, "%s: Error: Writing '%s' failed.\n", programName, outputPath);
    status = 1;
  }
  return status;
}

}  // namespace

int convertRawFile(const char* definitionPath, const char* tablePath,
                   const char* rawPath, const char* outputPath, ConversionStats* stats) {
  ConversionStats localStats;
  try {
    return convert(definitionPath, tablePath, rawPath, outputPath,
                   stats != nullptr ? *stats : localStats);
  } catch (const std::exception&) {
    // Only memory can run out here; nothing may escape to the caller.
    modulePrint(moduleErr, "%s: Error: Out of memory.\n", programName);
    return 1;
  }
}

}  // namespace plenvik
