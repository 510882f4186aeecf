#include "plenvik/convert_raw_file.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "binary/binary_converter.h"
#include "definition/definition_check.h"
#include "definition/field_table_file.h"
#include "delimited/delimited_converter.h"
#include "driver/line_end_hint.h"
#include "plenvik/binary_layout.h"
#include "plenvik/definition_reader.h"
#include "plenvik/description.h"
#include "plenvik/field_table.h"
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

// Where a file that does not exist yet would be created: its folder and its
// name, so that two spellings of one new file ("out.txt", "./out.txt") are
// known as one before either is created.
struct NewFilePlace {
  FileIdentity folder;
  std::string name;
  friend bool operator==(const NewFilePlace&, const NewFilePlace&) = default;
};

// The path is split as bytes, not through std::filesystem, which on Windows
// would read them in another code page than the program's.
std::optional<NewFilePlace> newFilePlace(const char* path) {
  if (kindOfPath(path) != PathKind::kNothing) return std::nullopt;
  const std::string_view text(path);
  const std::size_t nameStart = fileNameStart(text);
  if (nameStart == text.size()) return std::nullopt;
  const std::string folder =
      nameStart == 0 ? std::string(".") : std::string(text.substr(0, nameStart));
  const std::optional<FileIdentity> identity = identityOfPath(folder.c_str());
  if (!identity) return std::nullopt;
  return NewFilePlace{*identity, std::string(text.substr(nameStart))};
}

bool sameDestination(const char* tablePath, const char* outputPath) {
  const auto tableFile = fileReplacedAt(tablePath);
  if (tableFile) return tableFile == fileReplacedAt(outputPath);
  const auto tablePlace = newFilePlace(tablePath);
  return tablePlace && tablePlace == newFilePlace(outputPath);
}

// Checks, before anything is created or emptied, that writing the table and
// the output can destroy neither input nor each other. Inputs are told apart
// from outputs by what they are, not by their names: a file by its device
// and number, a device node by the device it leads to. Reports the first
// clash and returns false.
bool outputsSpareInputs(std::FILE* definition, std::FILE* raw, const char* tablePath,
                        const char* outputPath, Reporter& reporter) {
  const auto definitionFile = identityOfStream(definition);
  const auto rawFile = identityOfStream(raw);
  const auto isInput = [&](const std::optional<FileIdentity>& file) {
    return file && ((definitionFile && *file == *definitionFile) || (rawFile && *file == *rawFile));
  };
  for (const char* path : {outputPath, tablePath}) {
    if (path != nullptr && isInput(fileReplacedAt(path))) {
      reportError(reporter, "%s: Error: '%s' is an input file; it would be overwritten.\n",
                  programName, path);
      return false;
    }
  }
  if (tablePath != nullptr && sameDestination(tablePath, outputPath)) {
    reportError(reporter, "%s: Error: The table file and the output file are both '%s'.\n",
                programName, outputPath);
    return false;
  }
  return true;
}

// What the definition gives a conversion before any output is touched: the
// converter and the columns, or nothing when the definition names no
// instrument or its binary layout is rejected (both reported).
struct Plan {
  Description description;
  std::optional<BinaryLayout> layout;  // for a binary instrument
  DelimitedFrameFormat frames;         // for a delimited one; views into the table
};

std::optional<Plan> planConversion(const ConversionFiles& files, FieldTable& table, LineEnd lineEnd,
                                   Reporter& reporter, ConversionStats& stats) {
  readDefinitionFile(files.definition, table, kCommentCharacter, reporter);
  const std::string_view instrument =
      table.count > 0 ? textOf(table.records[0].name) : std::string_view();
  Plan plan;
  if (instrument == "VLF_INSTRUMENT") {
    stats.instrument = InstrumentKind::kDelimited;
    plan.description = delimitedDescription(table);
    // The line end the caller asked for becomes the frames' format here, once.
    plan.frames = delimitedFrameFormat(table, kDelimiter, kTerminator, lineEnd);
    return plan;
  }
  if (instrument == "INSTRUMENT") {
    stats.instrument = InstrumentKind::kBinary;
    const std::int32_t frameLength = prepareBinaryLayout(table, reporter);
    if (frameLength == 0) return std::nullopt;
    plan.layout = makeBinaryLayout(table, frameLength);
    plan.description = plan.layout->description;
    return plan;
  }
  reportError(reporter, "%s: Error: Unknown Instrument specified in %s.\n", programName,
              files.definitionPath);
  return std::nullopt;
}

// Opens the sink of a conversion once the definition has been found usable;
// null when it cannot be opened (it reports why).
using SinkOpener = std::function<FrameSink*()>;

// The whole conversion, into the sink that `lentSink` is, or else that
// `openSink` opens: plans it from the definition, opens the sink, writes the
// table, converts and finishes the sink. It reports every failure it meets;
// running out of memory below it passes through to the entries, which catch.
int convertUnguarded(const ConversionFiles& files, FrameSink* lentSink, const SinkOpener& openSink,
                     const ConversionOptions& options, Reporter& reporter, ConversionStats& stats) {
  std::unique_ptr<FieldTable> ownTable;
  FieldTable* table = files.table;
  if (table == nullptr) {
    ownTable = std::make_unique<FieldTable>();
    table = ownTable.get();
  }
  // The definition is read and judged before an output is touched: one that
  // names no instrument (a raw log given as DEFINITION, say) leaves the
  // earlier table and output as they were.
  std::optional<Plan> plan = planConversion(files, *table, options.lineEnd, reporter, stats);
  if (!plan) {
    // A lent sink is always finished, as its owner expects.
    if (lentSink != nullptr) {
      Description nothing;
      nothing.instrument = stats.instrument;
      nothing.counts = stats;
      lentSink->finish(nothing, false);
    }
    return 1;
  }
  FrameSink* const sink = lentSink != nullptr ? lentSink : openSink();
  if (sink == nullptr) return 1;
  // A table that cannot be written fails the conversion, which still runs
  // and writes its output.
  const bool tableWritten =
      files.tablePath == nullptr || writeFieldTable(files.tablePath, *table, reporter);

  // A stop ends reading as a failed read does; the answer is kept, so that
  // the stop, not a read failure, is reported.
  bool stopped = false;
  ReadCallbacks reads{options.onBytesRead, nullptr};
  if (options.stopRequested) {
    reads.stopRequested = [&stopped, &ask = options.stopRequested] {
      stopped = stopped || ask();
      return stopped;
    };
  }
  Description& description = plan->description;
  sink->begin(description);
  const ScanOutcome outcome = plan->layout
                                  ? convertBinaryFrames(*plan->layout, files.raw, *sink, reporter,
                                                        reads, options.threads, stats)
                                  : convertDelimitedFrames(plan->frames, description, files.raw,
                                                           *sink, reads, options.threads, stats);
  const int status = outcome == ScanOutcome::kReadFailed || stopped ? 1 : 0;
  description.instrument = stats.instrument;
  description.counts = stats;
  description.definitionName = std::filesystem::path(files.definitionPath).filename().string();
  // A late failure (a full disk noticed on close) must not pass for success;
  // a failed write outweighs a failed read.
  const bool written =
      sink->finish(description, status == 0) && outcome != ScanOutcome::kWriteFailed;
  stats.bytesWritten = sink->bytesWritten();
  // With LF line ends the hint would blame what was asked for.
  if (options.lineEnd == LineEnd::kCrLf) {
    reportLineEndHint(stats, files.raw, files.rawPath, reporter);
  }
  if (stopped) {
    reportError(reporter, "%s: Error: Conversion of '%s' stopped.\n", programName, files.rawPath);
  }
  if (!written) {
    reportError(reporter, "%s: Error: Writing '%s' failed.\n", programName, files.outputPath);
    return 1;
  }
  if (outcome == ScanOutcome::kReadFailed && !stopped) {
    reportError(reporter, "%s: Error: Cannot read '%s'.\n", programName, files.rawPath);
  }
  return tableWritten ? status : 1;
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
  // Before anything else is said of the conversion, as its reader sees it.
  reportDefinitionWarnings(definition.get(), definitionPath, kCommentCharacter, kDelimiter,
                           reporter);
  FileHandle raw(std::fopen(rawPath, "rb"));
  if (!raw) {
    reportError(reporter, "%s: Error: Cannot open '%s' for reading.\n", programName, rawPath);
    return 1;
  }
  if (!outputsSpareInputs(definition.get(), raw.get(), tablePath, outputPath, reporter)) return 1;
  std::unique_ptr<FrameSink> sink;
  const SinkOpener openSink = [&]() -> FrameSink* {
    sink = options.createSink ? options.createSink(outputPath) : TextColumnSink::create(outputPath);
    if (!sink) {
      reportError(reporter, "%s: Error: Cannot open '%s' for writing.\n", programName, outputPath);
    }
    return sink.get();
  };
  const ConversionFiles files{definition.get(), definitionPath, raw.get(),
                              rawPath,          tablePath,      outputPath};
  return convertUnguarded(files, nullptr, openSink, options, reporter, stats);
}

}  // namespace

int convertOpenFiles(const ConversionFiles& files, FrameSink& sink,
                     const ConversionOptions& options, Reporter& reporter, ConversionStats& stats) {
  try {
    reportDefinitionWarnings(files.definition, files.definitionPath, kCommentCharacter, kDelimiter,
                             reporter);
    return convertUnguarded(files, &sink, {}, options, reporter, stats);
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
