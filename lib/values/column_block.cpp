/*
 * Collects frames as rows but stores them column by column in one buffer: a run of `capacity`
 * values per column, then one verdict byte per row where the column set has a checksum. The
 * constructor fixes the layout, and addBinary or addDelimited then writes into row rows_ of the
 * columns and advances it. Neither compares rows_ with the capacity, so the caller has to stop
 * adding when the block is full.
 */
#include "plenvik/column_block.h"

#include <algorithm>
#include <cstring>

#include "values/field_values.h"
#include "values/leading_number.h"

namespace plenvik {

ValueClass valueClassOf(ColumnType type) {
  switch (type) {
    case ColumnType::kInt16:
      return ValueClass::kInt16;
    case ColumnType::kUInt16:
      return ValueClass::kUInt16;
    case ColumnType::kInt32:
      return ValueClass::kInt32;
    case ColumnType::kUInt32:
      return ValueClass::kUInt32;
    case ColumnType::kFloat32:
      return ValueClass::kSingle;
    // Columns with no narrower numeric class share the double, so they too take 8 bytes a row.
    case ColumnType::kFloat64:
    case ColumnType::kNone:
    case ColumnType::kText:
      break;
  }
  return ValueClass::kDouble;
}

std::size_t valueSize(ValueClass valueClass) {
  switch (valueClass) {
    case ValueClass::kInt16:
    case ValueClass::kUInt16:
      return 2;
    case ValueClass::kInt32:
    case ValueClass::kUInt32:
    case ValueClass::kSingle:
      return 4;
    case ValueClass::kDouble:
      break;
  }
  return 8;
}

double delimitedValue(const DelimitedField& field) {
  if (field.readsAsZero) return 0.0;
  double value;
  return readPlainDecimal(field.text, value) ? value : leadingNumber(field.text);
}

// With capacity 100, an int16 and a float64 column start at 0 and 200; the offset after the last
// column is 1000, and with checksums the buffer has 1100 bytes.
ColumnBlock::ColumnBlock(const ColumnSet& columns, std::size_t capacity)
    : capacity_(capacity), hasVerdicts_(columns.hasChecksum) {
  std::size_t offset = 0;
  for (const Column& column : columns.columns) {
    classes_.push_back(valueClassOf(column.type));
    sizes_.push_back(static_cast<std::uint8_t>(valueSize(classes_.back())));
    offsets_.push_back(offset);
    offset += capacity * valueSize(classes_.back());
  }
  // One entry more than there are columns: the end of the last column, which is where the verdicts
  // begin.
  offsets_.push_back(offset);
  if (hasVerdicts_) offset += capacity;
  data_ = LargeBuffer(std::max<std::size_t>(offset, 1));
}

// The rows that fit in `bytes`, but never fewer than `minimum`, even if those take more. An int16,
// a float64 and a verdict make 11 bytes a row, so 1100 bytes give 100 rows. A set without columns
// counts as 1 byte a row, which avoids a division by zero.
std::size_t ColumnBlock::rowsFor(const ColumnSet& columns, std::size_t bytes, std::size_t minimum) {
  std::size_t rowBytes = columns.hasChecksum ? 1 : 0;
  for (const Column& column : columns.columns) rowBytes += valueSize(valueClassOf(column.type));
  return std::max(minimum, bytes / std::max<std::size_t>(rowBytes, 1));
}

void ColumnBlock::addBinary(std::span<const FieldValue> values, bool checksumsHeld) {
  std::byte* const base = data_.data();
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The bits hold the value's own representation; a field that is not
    // decoded has bits 0, which is the double 0.
    const std::uint64_t bits = values[i].bits;
    // Copied with memcpy because a column need not start at a multiple of its value size: after an
    // int16 column of capacity 3, the next starts at byte 6.
    std::byte* const at = base + offsets_[i] + rows_ * sizes_[i];
    switch (sizes_[i]) {
      case 2: {
        // Narrowing to the value's width before the copy picks the low bits whatever the byte
        // order of the machine.
        const auto value = static_cast<std::uint16_t>(bits);
        std::memcpy(at, &value, 2);
        break;
      }
      case 4: {
        const auto value = static_cast<std::uint32_t>(bits);
        std::memcpy(at, &value, 4);
        break;
      }
      default:
        std::memcpy(at, &bits, 8);
        break;
    }
  }
  if (hasVerdicts_)
    base[offsets_.back() + rows_] = std::byte{checksumsHeld ? std::uint8_t{1} : std::uint8_t{0}};
  ++rows_;
}

void ColumnBlock::addDelimited(std::span<const DelimitedField> fields) {
  std::byte* const base = data_.data();
  constexpr std::size_t kFieldsAtOnce = 64;
  double values[kFieldsAtOnce];
  for (std::size_t first = 0; first < fields.size(); first += kFieldsAtOnce) {
    const std::size_t count = std::min(kFieldsAtOnce, fields.size() - first);
    delimitedValues(fields.subspan(first, count), values);
    for (std::size_t i = 0; i < count; ++i) {
      // The fixed step of 8 holds only where the columns filled from delimited fields are doubles.
      std::memcpy(base + offsets_[first + i] + rows_ * 8, &values[i], 8);
    }
  }
  ++rows_;
}

const std::uint8_t* ColumnBlock::verdicts() const {
  return hasVerdicts_ ? reinterpret_cast<const std::uint8_t*>(data_.data() + offsets_.back())
                      : nullptr;
}

}  // namespace plenvik
