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
#include "plenvik/convert_to_sink.h"
#include "plenvik/definition_text.h"
#include "plenvik/description.h"
#include "plenvik/frame_sink.h"
#include "plenvik/keeping_reporter.h"
#include "plenvik/large_buffer.h"
#include "plenvik/overwrite_guard.h"
#include "plenvik/typed_output.h"
#include "plenvik/value_class_types.h"
#include "sinks/netcdf_description.h"

namespace plenvik::python {
namespace {

// How a line end warning names the remedy, in Python's terms.
constexpr std::string_view kLineEndRemedy = "line_end=\"lf\"";

std::string kindName(WarningKind kind) {
  switch (kind) {
    case WarningKind::kLineEnd:
      return "line_end";
    case WarningKind::kChecksum:
      return "checksum";
    case WarningKind::kDefinition:
      break;
  }
  return "definition";
}

// The messages to warn of: of a conversion that failed, only its warnings,
// as its error lines are the ConversionError's.
Messages messagesOf(KeepingReporter& reporter, bool converted) {
  Messages messages;
  for (KeptMessage& kept : reporter.takeMessages()) {
    if (kept.error && !converted) continue;
    messages.kept.push_back({kindName(kept.kind), std::move(kept.text)});
  }
  for (const WarningKind kind :
       {WarningKind::kDefinition, WarningKind::kLineEnd, WarningKind::kChecksum}) {
    std::uint64_t count = reporter.count(kind);
    if (kind == WarningKind::kDefinition && !converted) count -= reporter.errorCount();
    messages.counts.emplace_back(kindName(kind), count);
  }
  return messages;
}

// The netCDF sink's description of the same conversion, the values aside.
NetcdfLayout netcdfLayoutOf(const Description& description) {
  NetcdfLayout layout;
  const std::vector<NetcdfVariableDefinition> definitions = netcdfVariables(description);
  for (std::size_t index = 0; index < definitions.size(); ++index) {
    const NetcdfVariableDefinition& definition = definitions[index];
    NetcdfVariable& variable = layout.variables.emplace_back();
    variable.name = definition.name;
    // One variable per column, in the columns' order.
    variable.dtype = std::string(typesOf(description.columns[index].valueClass).netcdfNumpyType);
    if (!definition.units.empty()) variable.attributes.push_back({"units", definition.units});
    if (!definition.longName.empty()) {
      variable.attributes.push_back({"long_name", definition.longName});
    }
    if (!definition.flagValues.empty()) {
      variable.attributes.push_back({"flag_values", definition.flagValues});
      variable.attributes.push_back({"flag_meanings", definition.flagMeanings});
    }
    // The sink declares no other fill value than the delimited fields' NaN.
    variable.fillValueNan = definition.fillValue.has_value();
  }
  for (NetcdfAttribute& attribute :
       netcdfGlobalAttributes(description, netcdfHistoryNow(PLENVIK_VERSION))) {
    if (auto* text = std::get_if<std::string>(&attribute.value)) {
      layout.globals.push_back({attribute.name, std::move(*text)});
    } else {
      layout.globals.push_back(
          {attribute.name, std::move(std::get<std::vector<std::int64_t>>(attribute.value))});
    }
  }
  return layout;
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

// Each column straight into memory of its own that the arrays then own: the
// values are copied once, from the converter's row blocks. A large column is
// mapped memory backed by huge pages (LargeBuffer): the first write to each
// fresh 4 KiB page would cost a fault, which in a virtual machine takes
// longer than the values' conversion; it grows by moving its pages, not its
// bytes, and pages not yet written take no memory, so the peak stays near the
// columns' own size.
class ArraySink final : public FrameSink {
 public:
  // A column of more bytes than this is mapped memory; one of fewer, heap
  // memory (a short log's arrays take no huge page each).
  static constexpr std::size_t kHeapColumnBytes = std::size_t{256} << 10;

  void begin(const Description& description) override {
    for (const ColumnDescription& column : description.columns) {
      columns_.push_back({LargeBuffer(), valueSize(column.valueClass)});
    }
  }
  void rows(const RowBlock& block) override {
    const std::uint64_t rows = rows_ + block.rows();
    for (std::size_t index = 0; index < columns_.size(); ++index) {
      Column& column = columns_[index];
      if (rows * column.size > column.memory.size()) {
        std::size_t room = std::max<std::size_t>(rows * column.size, column.memory.size() * 2);
        // Past a few pages, straight to mapped memory: every doubling on the
        // heap would write fresh pages again.
        if (room > kHeapColumnBytes) room = std::max(room, LargeBuffer::kLargeSize);
        column.memory.grow(room);
      }
      std::memcpy(column.memory.data() + rows_ * column.size, block.columnData(index),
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

  // Hands column `index`'s memory to `values`.
  void take(std::size_t index, ColumnValues& values) {
    values.rows = rows_;
    if (rows_ == 0) return;
    auto memory = std::make_shared<LargeBuffer>(std::move(columns_[index].memory));
    values.data = memory->data();
    values.memory = std::shared_ptr<void>(memory, memory->data());
  }

 private:
  struct Column {
    LargeBuffer memory;
    std::size_t size;  // bytes per value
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
    column.dtype = std::string(typesOf(columns[index].valueClass).numpyType);
    column.field = columns[index].role == ColumnRole::kField;
    sink.take(index, column);
  }
}

}  // namespace

std::size_t messagesKept() { return kMessagesKept; }

ReadResult readColumns(const std::string& definitionPath, const std::string& rawPath,
                       const ConversionSettings& settings) {
  ReadResult result;
  KeepingReporter reporter(kLineEndRemedy);
  ArraySink sink;
  const int status =
      convertToSink(definitionPath.c_str(), rawPath.c_str(), sink, optionsOf(settings), reporter);
  if (status != 0) {
    result.error = reporter.errors();
    result.messages = messagesOf(reporter, false);
    return result;
  }
  result.converted = true;
  const Description& description = sink.description();
  result.instrument = std::string(instrumentName(description.instrument));
  result.header = definitionTextAsUtf8(description.header);
  result.hasChecksum = description.hasChecksum();
  result.counts = countsOf(description.counts);
  result.messages = messagesOf(reporter, true);
  result.netcdf = netcdfLayoutOf(description);
  takeColumns(sink, result);
  return result;
}

ConvertResult convertFiles(const ConvertRequest& request, const ConversionSettings& settings) {
  ConvertResult result;
  KeepingReporter reporter(kLineEndRemedy);
  const char* const outputPath = request.outputPath.c_str();
  ConversionOptions options = optionsOf(settings);
  if (request.format != OutputFormat::kText) {
    const TypedFormat format =
        request.format == OutputFormat::kMat ? TypedFormat::kMat : TypedFormat::kNetcdf;
    if (const auto refusal = typedOutputRefusal(format, outputPath)) {
      result.error = *refusal;
      while (!result.error.empty() && result.error.back() == '\n') result.error.pop_back();
      return result;
    }
    std::string why;
    options.createSink = loadTypedOutput(format, request.modulePath.c_str(), why);
    if (!options.createSink) {
      result.error = std::string(programName) + ": Error: Cannot load the " +
                     std::string(typedFileKind(format)) + " output: " + why;
      return result;
    }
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
  // The column text and the typed files alike are written beside their path
  // and take its name only when complete; a device (the null device) takes
  // the text directly.
  ConversionStats stats;
  const int status = convertRawFile(request.definitionPath.c_str(), request.tablePath.c_str(),
                                    request.rawPath.c_str(), outputPath, options, reporter, &stats);
  result.counts = countsOf(stats);
  result.converted = status == 0;
  if (!result.converted) result.error = reporter.errors();
  result.messages = messagesOf(reporter, result.converted);
  return result;
}

}  // namespace plenvik::python
