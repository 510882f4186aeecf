#include "sinks/text_column_sink.h"

#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "values/number_text.h"

namespace plenvik {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kZeroText = "0.0";

}  // namespace

TextColumnSink::TextColumnSink(std::FILE* stream) : out_(stream) {}

TextColumnSink::TextColumnSink(FileHandle owned, std::FILE* stream, OutputFile output)
    : owned_(std::move(owned)), output_(std::move(output)), out_(stream) {}

std::unique_ptr<TextColumnSink> TextColumnSink::create(const char* path) {
  std::optional<OutputFile> output = OutputFile::open(path, true);
  if (!output) return nullptr;
  FileHandle file(std::fopen(output->writePath().c_str(), "wb"));
  if (!file) return nullptr;
  std::FILE* const stream = file.get();
  return std::unique_ptr<TextColumnSink>(
      new TextColumnSink(std::move(file), stream, std::move(*output)));
}

void TextColumnSink::begin(const Description& description) {
  formats_.clear();
  for (const ColumnDescription& column : description.columns) {
    if (column.role != ColumnRole::kField) continue;
    Format format = Format::kDouble;
    switch (column.valueClass) {
      case ValueClass::kInt8:
        format = Format::kInt8;
        break;
      case ValueClass::kUInt8:
      case ValueClass::kLogical:
        format = Format::kUInt8;
        break;
      case ValueClass::kInt16:
        format = Format::kInt16;
        break;
      case ValueClass::kUInt16:
        format = Format::kUInt16;
        break;
      case ValueClass::kInt32:
        format = Format::kInt32;
        break;
      case ValueClass::kUInt32:
        format = Format::kUInt32;
        break;
      case ValueClass::kInt64:
        format = Format::kInt64;
        break;
      case ValueClass::kUInt64:
        format = Format::kUInt64;
        break;
      case ValueClass::kSingle:
        format = Format::kSingle;
        break;
      case ValueClass::kDouble:
        break;
    }
    if (!column.decoded || column.zeroText) format = Format::kZero;
    formats_.push_back({format, static_cast<std::uint8_t>(valueSize(column.valueClass))});
  }
  // At most 1023 values: a line always fits the writer's buffer.
  longestRowLine_ = formats_.size() * (kMaxFixedText + 1) + kLineEnd.size();
}

void TextColumnSink::rows(const RowBlock& block) {
  const std::size_t columns = formats_.size();
  // Each column's values are read in turn, one row after another.
  cursors_.resize(columns);
  for (std::size_t column = 0; column < columns; ++column) {
    cursors_[column] = block.columnData(column);
  }
  const auto next = [](const std::byte*& cursor, auto value) {
    std::memcpy(&value, cursor, sizeof value);
    cursor += sizeof value;
    return value;
  };
  for (std::size_t row = 0; row < block.rows(); ++row) {
    char* const line = out_.reserve(longestRowLine_);
    char* cursor = line;
    for (std::size_t column = 0; column < columns; ++column) {
      const std::byte*& values = cursors_[column];
      switch (formats_[column].format) {
        case Format::kInt8:
          cursor += integerText(next(values, std::int8_t{}), cursor);
          break;
        case Format::kUInt8:
          cursor += integerText(next(values, std::uint8_t{}), cursor);
          break;
        case Format::kInt16:
          cursor += integerText(next(values, std::int16_t{}), cursor);
          break;
        case Format::kUInt16:
          cursor += integerText(next(values, std::uint16_t{}), cursor);
          break;
        case Format::kInt32:
          cursor += integerText(next(values, std::int32_t{}), cursor);
          break;
        case Format::kUInt32:
          cursor += integerText(next(values, std::uint32_t{}), cursor);
          break;
        case Format::kInt64:
          cursor += integerText(next(values, std::int64_t{}), cursor);
          break;
        case Format::kUInt64:
          cursor += unsignedText(next(values, std::uint64_t{}), cursor);
          break;
        case Format::kSingle:
          cursor += fixedText(next(values, float{}), cursor);
          break;
        case Format::kDouble:
          cursor += fixedText(next(values, double{}), cursor);
          break;
        case Format::kZero:
          values += formats_[column].valueBytes;
          std::memcpy(cursor, kZeroText.data(), kZeroText.size());
          cursor += kZeroText.size();
          break;
      }
      *cursor++ = ' ';
    }
    std::memcpy(cursor, kLineEnd.data(), kLineEnd.size());
    out_.commit(static_cast<std::size_t>(cursor - line) + kLineEnd.size());
  }
}

char* TextColumnSink::reserve(std::size_t length) {
  spilled_ = length > OutputWriter::kBufferSize;
  if (!spilled_) return out_.reserve(length);
  spill_.resize(length);
  return spill_.data();
}

void TextColumnSink::commit(std::size_t length) {
  if (!spilled_) {
    out_.commit(length);
    return;
  }
  out_.append(std::string_view(spill_.data(), length));
  spilled_ = false;
}

void TextColumnSink::write(std::string_view lines) {
  if (!lines.empty()) out_.appendBlock(lines);
}

bool TextColumnSink::finish(const Description& /*description*/, bool complete) {
  const bool flushed = out_.finish();
  const bool written = owned_.close() && flushed;
  return output_ ? output_->end(complete, written) : written;
}

}  // namespace plenvik
