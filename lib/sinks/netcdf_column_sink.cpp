#include "sinks/netcdf_column_sink.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plenvik/definition_text.h"
#include "sinks/netcdf_mark.h"

namespace plenvik {

namespace {

static_assert(std::string_view(NetcdfFile::kFrameDimension) == kFrameDimensionName,
              "no column may take the dimension's name");

// Rows are held and written in blocks of about this size, a power of two of
// rows, so that blocks and chunks line up.
constexpr std::size_t kBlockBytes = std::size_t{4} << 20;
constexpr std::size_t kMinimumBlockRows = 256;

NetcdfType netcdfTypeOf(ValueClass valueClass) {
  switch (valueClass) {
    case ValueClass::kInt16:
      return NetcdfType::kShort;
    case ValueClass::kUInt16:
      return NetcdfType::kUShort;
    case ValueClass::kInt32:
      return NetcdfType::kInt;
    case ValueClass::kUInt32:
      return NetcdfType::kUInt;
    case ValueClass::kSingle:
      return NetcdfType::kFloat;
    case ValueClass::kLogical:
    case ValueClass::kInt8:
      return NetcdfType::kByte;
    case ValueClass::kUInt8:
      return NetcdfType::kUByte;
    case ValueClass::kInt64:
      return NetcdfType::kInt64;
    case ValueClass::kUInt64:
      return NetcdfType::kUInt64;
    case ValueClass::kDouble:
      break;
  }
  return NetcdfType::kDouble;
}

// The time now in UTC, as ISO 8601 writes it.
std::string utcNow() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date(day);
  const hh_mm_ss time(now - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

}  // namespace

std::unique_ptr<NetcdfColumnSink> NetcdfColumnSink::create(const char* path) {
  std::optional<OutputFile> output = OutputFile::open(path, false);
  if (!output) return nullptr;
  return std::unique_ptr<NetcdfColumnSink>(new NetcdfColumnSink(std::move(*output)));
}

NetcdfColumnSink::NetcdfColumnSink(OutputFile output) : output_(std::move(output)) {}

NetcdfColumnSink::~NetcdfColumnSink() = default;

void NetcdfColumnSink::begin(const Description& description) {
  description_ = description;
  const std::size_t rows = RowBlock::rowsFor(description, kBlockBytes, kMinimumBlockRows);
  block_.emplace(description, std::bit_floor(rows));
}

bool NetcdfColumnSink::open(std::uint64_t chunkRows) {
  file_.emplace(localNetcdfPath(output_.writePath()), chunkRows);
  NetcdfFile& file = *file_;
  for (const ColumnDescription& column : description_.columns) {
    NetcdfVariableDefinition definition;
    definition.name = column.variableName;
    definition.type = netcdfTypeOf(column.valueClass);
    switch (column.role) {
      case ColumnRole::kVerdicts:
        definition.longName = "checksum verdict";
        definition.flagValues = {0, 1};
        definition.flagMeanings = "mismatch match";
        break;
      case ColumnRole::kFrameOffset:
        definition.units = column.unit;
        definition.longName = "byte offset of the frame's header in the raw log";
        break;
      case ColumnRole::kField:
        definition.units = definitionTextAsUtf8(column.unit);
        definition.longName = definitionTextAsUtf8(column.recordName);
        if (description_.instrument == InstrumentKind::kDelimited) {
          definition.fillValue = std::numeric_limits<double>::quiet_NaN();
        }
        break;
    }
    const std::optional<std::size_t> variable = file.defineVariable(definition);
    if (!variable) return false;
    variables_.push_back(*variable);
  }
  return file.endDefinitions();
}

void NetcdfColumnSink::rows(const RowBlock& block) {
  if (!failed_) appendRows(*block_, block, [this] { flush(); });
}

void NetcdfColumnSink::flush() {
  const std::size_t rows = block_->rows();
  block_->clear();
  if (rows == 0 || failed_) return;
  if (!file_ && !open(block_->capacity())) {
    failed_ = true;
    return;
  }
  for (std::size_t column = 0; column < variables_.size(); ++column) {
    if (!file_->writeRows(variables_[column], rowsWritten_, rows, block_->columnData(column))) {
      failed_ = true;
      return;
    }
    bytesWritten_ += rows * valueSize(block_->columnClass(column));
  }
  rowsWritten_ += rows;
}

bool NetcdfColumnSink::finish(const Description& description, bool complete) {
  if (complete && !block_) failed_ = true;  // a conversion that never knew its columns
  if (complete && !failed_) {
    // A short output's chunks are only as long as its rows.
    if (!file_ && !open(std::max<std::uint64_t>(block_->rows(), 1))) failed_ = true;
    flush();
  }
  if (complete && !failed_) {
    NetcdfFile& file = *file_;
    const std::string instrument(instrumentName(description.instrument));
    bool written =
        file.putGlobalText("Conventions", "CF-1.10") &&
        file.putGlobalText("title", "Columns of a " + instrument + " instrument's raw log") &&
        file.putGlobalText("source", "plenvik: " + instrument + " instrument, header '" +
                                         definitionTextAsUtf8(description.header) +
                                         "', definition '" +
                                         definitionTextAsUtf8(description.definitionName) + "'") &&
        file.putGlobalText("history", utcNow() + " plenvik " PLENVIK_VERSION ": converted");
    for (const DescriptionMember& member : descriptionMembers(description)) {
      if (!written) break;
      if (member.kind != DescriptionMember::Kind::kNumbers) continue;
      // Counts, whole numbers all: integer attributes, as readers expect of
      // counts.
      std::vector<std::int64_t> counts;
      counts.reserve(member.numbers.size());
      for (const double number : member.numbers)
        counts.push_back(static_cast<std::int64_t>(number));
      written = file.putGlobalIntegers(member.name, counts);
    }
    if (!written || !markNetcdfComplete(file)) failed_ = true;
  }
  if (file_ && !file_->close()) failed_ = true;
  if (complete && !failed_ && !putNetcdfTrailer(output_.writePath())) failed_ = true;
  if (!output_.end(complete, !failed_)) failed_ = true;
  return !failed_;
}

}  // namespace plenvik
