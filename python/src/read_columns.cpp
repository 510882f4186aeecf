// The Python module's one way into the conversion library (see read_columns.h).
#include "read_columns.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "plenvik/convert_raw_file.h"
#include "plenvik/definition_text.h"
#include "plenvik/description.h"
#include "plenvik/file_handle.h"
#include "plenvik/frame_sink.h"
#include "plenvik/overwrite_guard.h"
#include "plenvik/platform.h"
#include "plenvik/replacement_file.h"
#include "plenvik/stoppable_input.h"

namespace plenvik::python {
namespace {

// Enough of a failure's lines to tell what went wrong; a log whose every
// frame fails says the same thing many times.
constexpr std::size_t kErrorCapacity = std::size_t{64} << 10;

// Keeps the error lines of a failed conversion and the messages of one that
// succeeds (definition lines the reader had to mend, checksum mismatches),
// the first kMessagesKept of them; prints nothing.
class KeepingReporter final : public Reporter {
 public:
  void error(std::string_view line) override {
    if (errors_.size() < kErrorCapacity) errors_ += line;
    keep(true, line);
  }
  void checksumMismatch(std::string_view line) override { keep(false, line); }

  std::string errors() const {
    std::string text = errors_;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.empty()) text = std::string(programName) + ": Error: Conversion failed.";
    return text;
  }
  std::vector<Message> takeMessages() { return std::move(messages_); }
  std::uint64_t count() const { return count_; }

 private:
  void keep(bool fromDefinition, std::string_view line) {
    ++count_;
    if (messages_.size() == kMessagesKept) return;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    messages_.push_back({fromDefinition, std::string(line)});
  }

  std::string errors_;
  std::vector<Message> messages_;
  std::uint64_t count_ = 0;
};

ValueKind kindOf(ValueClass valueClass) {
  switch (valueClass) {
    case ValueClass::kInt16:
      return ValueKind::kInt16;
    case ValueClass::kUInt16:
      return ValueKind::kUInt16;
    case ValueClass::kInt32:
      return ValueKind::kInt32;
    case ValueClass::kUInt32:
      return ValueKind::kUInt32;
    case ValueClass::kSingle:
      return ValueKind::kFloat32;
    case ValueClass::kLogical:
      return ValueKind::kBool;
    case ValueClass::kUInt64:
      return ValueKind::kUInt64;
    case ValueClass::kInt8:
      return ValueKind::kInt8;
    case ValueClass::kUInt8:
      return ValueKind::kUInt8;
    case ValueClass::kInt64:
      return ValueKind::kInt64;
    case ValueClass::kDouble:
      break;
  }
  return ValueKind::kFloat64;
}

ConversionOptions optionsOf(const ConversionSettings& settings) {
  ConversionOptions options;
  options.threads = settings.threads;
  options.lineEnd = settings.lfLineEnd ? LineEnd::kLf : LineEnd::kCrLf;
  options.stopRequested = settings.stopRequested;
  return options;
}

Counts countsOf(const ConversionStats& stats) {
  Counts counts;
  for (const CountField& field : countFields()) {
    if (field.member.empty()) continue;
    counts.named.emplace_back(std::string(field.member),
                              static_cast<std::int64_t>(stats.*field.value));
  }
  for (const auto& [fields, frames] : stats.wrongFieldCountsSeen) {
    counts.wrongFieldCounts.emplace_back(fields, frames);
  }
  return counts;
}

// Each column straight into memory of its own that the arrays then own: no
// copy of the values is ever made. A column grows by realloc, which for large
// blocks moves pages rather than bytes (mremap), and pages not yet written
// take no memory: the peak stays near the columns' own size.
class ArraySink final : public FrameSink {
 public:
  ~ArraySink() override {
    for (Column& column : columns_) std::free(column.data);
  }

  void begin(const Description& description) override {
    for (const ColumnDescription& column : description.columns) {
      columns_.push_back({nullptr, 0, valueSize(column.valueClass)});
    }
  }
  void rows(const RowBlock& block) override {
    const std::uint64_t rows = rows_ + block.rows();
    for (std::size_t index = 0; index < columns_.size(); ++index) {
      Column& column = columns_[index];
      if (rows > column.capacity) {
        const std::uint64_t capacity = std::max<std::uint64_t>(rows, column.capacity * 2);
        void* const grown = std::realloc(column.data, capacity * column.size);
        if (grown == nullptr) throw std::bad_alloc();
        column.data = static_cast<std::byte*>(grown);
        column.capacity = capacity;
      }
      std::memcpy(column.data + rows_ * column.size, block.columnData(index),
                  block.rows() * column.size);
    }
    rows_ = rows;
  }
  bool failed() const override { return false; }
  bool finish(const Description& description, bool /*complete*/) override {
    description_ = description;
    return true;
  }
  std::uint64_t bytesWritten() const override { return 0; }

  const Description& description() const { return description_; }
  std::uint64_t rowCount() const { return rows_; }

  // Hands column `index`'s memory, cut to its rows, to `values`.
  void take(std::size_t index, ColumnValues& values) {
    Column& column = columns_[index];
    values.rows = rows_;
    if (rows_ == 0) return;
    if (void* const cut = std::realloc(column.data, rows_ * column.size)) {
      column.data = static_cast<std::byte*>(cut);
    }
    values.data = column.data;
    values.memory = std::shared_ptr<void>(std::exchange(column.data, nullptr), std::free);
  }

 private:
  struct Column {
    std::byte* data;
    std::uint64_t capacity;  // rows
    std::size_t size;        // bytes per value
  };
  std::vector<Column> columns_;
  std::uint64_t rows_ = 0;
  Description description_;
};

void takeColumns(ArraySink& sink, ReadResult& result) {
  const std::vector<ColumnDescription>& columns = sink.description().columns;
  for (std::size_t index = 0; index < columns.size(); ++index) {
    ColumnValues& column = result.columns.emplace_back();
    column.recordName = columns[index].role == ColumnRole::kField
                            ? definitionTextAsUtf8(columns[index].recordName)
                            : "";
    column.variableName = columns[index].variableName;
    column.unit = definitionTextAsUtf8(columns[index].unit);
    column.kind = kindOf(columns[index].valueClass);
    column.field = columns[index].role == ColumnRole::kField;
    sink.take(index, column);
  }
}

}  // namespace

std::size_t sizeOfValue(ValueKind kind) {
  switch (kind) {
    case ValueKind::kInt16:
    case ValueKind::kUInt16:
      return 2;
    case ValueKind::kInt32:
    case ValueKind::kUInt32:
    case ValueKind::kFloat32:
      return 4;
    case ValueKind::kFloat64:
    case ValueKind::kUInt64:
    case ValueKind::kInt64:
      return 8;
    case ValueKind::kInt8:
    case ValueKind::kUInt8:
    case ValueKind::kBool:
      break;
  }
  return 1;
}

ReadResult readColumns(const std::string& definitionPath, const std::string& rawPath,
                       const ConversionSettings& settings) {
  ReadResult result;
  KeepingReporter reporter;
  ArraySink sink;
  int status = 1;
  {
    // A FIFO that has no writer or sends nothing must not keep Ctrl-C
    // waiting: the signal reaches the calling thread, not this one.
    const FileHandle definition(openStoppableInput(definitionPath.c_str(), settings.stopRequested));
    const FileHandle raw(definition ? openStoppableInput(rawPath.c_str(), settings.stopRequested)
                                    : nullptr);
    if (!definition || !raw) {
      reportError(reporter, "%s: Error: Cannot open '%s' for reading.\n", programName,
                  definition ? rawPath.c_str() : definitionPath.c_str());
    } else {
      ConversionStats stats;
      const ConversionFiles files{definition.get(), definitionPath.c_str(), raw.get(),
                                  rawPath.c_str()};
      status = convertOpenFiles(files, sink, optionsOf(settings), reporter, stats);
    }
  }
  if (status != 0) {
    result.error = reporter.errors();
    return result;
  }
  result.converted = true;
  const Description& description = sink.description();
  result.instrument = std::string(instrumentName(description.instrument));
  result.header = definitionTextAsUtf8(description.header);
  result.hasChecksum = description.hasChecksum();
  result.counts = countsOf(description.counts);
  result.messageCount = reporter.count();
  result.messages = reporter.takeMessages();
  takeColumns(sink, result);
  return result;
}

ConvertResult convertFiles(const ConvertRequest& request, const ConversionSettings& settings) {
  ConvertResult result;
  KeepingReporter reporter;
  const char* const outputPath = request.outputPath.c_str();
  if (request.format == OutputFormat::kMat && !ReplacementFile::canReplace(outputPath)) {
    result.error = std::string(programName) + ": Error: Cannot write a MAT-file to '" +
                   request.outputPath + "': it is not a regular file.";
    return result;
  }
  if (!request.force) {
    if (const auto refusal =
            refusalOfOutputs(request.definitionPath.c_str(), request.tablePath.c_str(),
                             request.rawPath.c_str(), outputPath)) {
      result.error = refusalMessage(*refusal, "force=True");
      while (!result.error.empty() && result.error.back() == '\n') result.error.pop_back();
      return result;
    }
  }
  // The column text and a MAT-file alike are written beside their path and
  // take its name only when complete; a device (the null device) takes the
  // text directly.
  ConversionOptions options = optionsOf(settings);
  if (request.format == OutputFormat::kMat) {
    using Create = FrameSink* (*)(const char*) noexcept;
    const auto create = reinterpret_cast<Create>(request.createMatSink);
    options.createSink = [create](const char* path, Reporter&) {
      return std::unique_ptr<FrameSink>(create(path));
    };
  }
  ConversionStats stats;
  const int status = convertRawFile(request.definitionPath.c_str(), request.tablePath.c_str(),
                                    request.rawPath.c_str(), outputPath, options, reporter, &stats);
  result.counts = countsOf(stats);
  if (status != 0) {
    result.error = reporter.errors();
    return result;
  }
  result.converted = true;
  return result;
}

}  // namespace plenvik::python
