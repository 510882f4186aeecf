/*
 * Turns blocks of column-wise binary values into text lines, one per row. The constructor settles
 * each field column's format once from the description, so no row has to look at it again. For
 * each block, startAt() points one cursor at the start of each column's values, and each
 * writeLine() call then takes one value from each cursor and moves it on. The cursors are state
 * shared between those calls, so one object works through one block at a time, with rows in order.
 */
#include "sinks/row_text.h"

#include <cstring>
#include <string_view>

#include "values/number_text.h"

namespace plenvik {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kZeroText = "0.0";

}  // namespace

RowText::RowText(const Description& description) {
  // One allocation, not one per doubling: a text is made for every short
  // log and every piece.
  formats_.reserve(description.columns.size());
  // Formats are numbered by field, not by column: skipping the others keeps index n of formats_
  // equal to block column n only because the fields come first.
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
    // Overrides the class's format, but the value size is still kept, since the block has bytes
    // for such a column too.
    if (!column.decoded || column.zeroText) format = Format::kZero;
    formats_.push_back({format, static_cast<std::uint8_t>(valueSize(column.valueClass))});
  }
  // Each field may take the longest number text plus its blank. With no fields this is 2, the line
  // end alone.
  longestLine_ = formats_.size() * (kMaxFixedText + 1) + kLineEnd.size();
}

// The cursors point into the block's own storage, so the block must outlive the writeLine() calls
// that follow.
void RowText::startAt(const RowBlock& block) {
  // Each column's values are read in turn, one row after another.
  cursors_.resize(formats_.size());
  for (std::size_t column = 0; column < cursors_.size(); ++column) {
    cursors_[column] = block.columnData(column);
  }
}

std::size_t RowText::writeLine(char* line) {
  // The second argument only carries the type to read; its value is overwritten. The cursor is
  // taken by reference, so the step to the next row stays in cursors_.
  const auto next = [](const std::byte*& cursor, auto value) {
    std::memcpy(&value, cursor, sizeof value);
    cursor += sizeof value;
    return value;
  };
  char* cursor = line;
  for (std::size_t column = 0; column < formats_.size(); ++column) {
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
  // An int16 column holding -1 and a zero column give "-1 0.0 " and the line end: 7 + 2 = 9.
  return static_cast<std::size_t>(cursor - line) + kLineEnd.size();
}

}  // namespace plenvik
