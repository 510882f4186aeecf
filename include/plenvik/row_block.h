// Rows of typed values, a fixed number at a time: what decoders hand to a
// sink, whatever the instrument kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plenvik/description.h"
#include "plenvik/large_buffer.h"

namespace plenvik {

// Room for `capacity` rows of the columns of one description, each column's
// values contiguous in native byte order, of the column's ValueClass.
class RowBlock {
 public:
  // `capacity` is at least 1.
  RowBlock(const Description& description, std::size_t capacity);

  // The number of rows that fit in about `bytes` of memory, at least
  // `minimum`.
  static std::size_t rowsFor(const Description& description, std::size_t bytes,
                             std::size_t minimum);

  std::size_t capacity() const { return capacity_; }
  std::size_t rows() const { return rows_; }
  bool full() const { return rows_ == capacity_; }
  void clear() { rows_ = 0; }

  std::size_t columnCount() const { return classes_.size(); }
  ValueClass columnClass(std::size_t column) const { return classes_[column]; }
  // The values of one column: rows() of them are set. Each column begins on
  // an 8-byte boundary after the room for capacity() values of the one
  // before, so that columns of 8-byte values lie capacity() * 8 bytes apart.
  const std::byte* columnData(std::size_t column) const { return data_.data() + offsets_[column]; }
  std::byte* columnData(std::size_t column) { return data_.data() + offsets_[column]; }

  // Counts one more row, whose values the writer has set; the block is not
  // full.
  void addRow() { ++rows_; }

  // Copies rows of `from` (whose columns are these), from row `first` on, as
  // many as fit; returns how many.
  std::size_t append(const RowBlock& from, std::size_t first);

 private:
  std::size_t capacity_;
  std::size_t rows_ = 0;
  std::vector<ValueClass> classes_;
  std::vector<std::size_t> offsets_;  // column starts in data_
  LargeBuffer data_;
};

// Copies every row of `from` into `into` (of the same columns), calling
// `whenFull()` each time `into` is full; whenFull must leave it with room.
template <typename WhenFull>
void appendRows(RowBlock& into, const RowBlock& from, WhenFull whenFull) {
  for (std::size_t first = 0; first < from.rows();) {
    first += into.append(from, first);
    if (into.full()) whenFull();
  }
}

}  // namespace plenvik
