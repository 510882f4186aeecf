// Frames turned into typed column values, a fixed number of rows at a time:
// what the outputs without text (the MAT-file, the MEX function's arrays)
// collect before they hand values on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "plenvik/frame_sink.h"
#include "plenvik/large_buffer.h"

namespace plenvik {

// The class a column's values are kept in. Binary fields keep their own
// type; a field that is not decoded is a double 0, and a delimited field is
// the double its text begins with (leadingNumber), 0 where the zero test says
// zero, as the text's "0.0".
enum class ValueClass : std::uint8_t { kInt16, kUInt16, kInt32, kUInt32, kSingle, kDouble };

ValueClass valueClassOf(ColumnType type);
std::size_t valueSize(ValueClass valueClass);

// The value a delimited field gives.
double delimitedValue(const DelimitedField& field);

// Room for `capacity` rows of the columns of one conversion, each column's
// values contiguous in native byte order, and one checksum verdict per row
// (1: every checksum byte matched) when the instrument has a checksum.
class ColumnBlock {
 public:
  // `capacity` is at least 1.
  ColumnBlock(const ColumnSet& columns, std::size_t capacity);

  // The number of rows that fit in about `bytes` of memory, at least
  // `minimum`.
  static std::size_t rowsFor(const ColumnSet& columns, std::size_t bytes, std::size_t minimum);

  std::size_t capacity() const { return capacity_; }
  std::size_t rows() const { return rows_; }
  bool full() const { return rows_ == capacity_; }
  void clear() { rows_ = 0; }

  // Adds one row; the block is not full. One value per column, in order.
  void addBinary(std::span<const FieldValue> values, bool checksumsHeld);
  void addDelimited(std::span<const DelimitedField> fields);

  std::size_t columnCount() const { return classes_.size(); }
  ValueClass columnClass(std::size_t column) const { return classes_[column]; }
  // The rows() values of one column.
  const std::byte* columnData(std::size_t column) const { return data_.data() + offsets_[column]; }
  // The rows() verdicts, or null when the instrument has no checksum.
  const std::uint8_t* verdicts() const;

 private:
  std::size_t capacity_;
  std::size_t rows_ = 0;
  bool hasVerdicts_;
  std::vector<ValueClass> classes_;
  std::vector<std::uint8_t> sizes_;   // valueSize of each column's class
  std::vector<std::size_t> offsets_;  // column starts in data_, and the verdicts' last
  LargeBuffer data_;
};

}  // namespace plenvik
