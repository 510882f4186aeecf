#include "plenvik/row_block.h"

#include <algorithm>
#include <cstring>

namespace plenvik {

RowBlock::RowBlock(const Description& description, std::size_t capacity) : capacity_(capacity) {
  // A block is made for every short log and every piece: growing these by
  // doubling would allocate several times for each.
  classes_.reserve(description.columns.size());
  offsets_.reserve(description.columns.size());
  std::size_t offset = 0;
  for (const ColumnDescription& column : description.columns) {
    classes_.push_back(column.valueClass);
    offsets_.push_back(offset);
    // Each column starts on an 8-byte boundary.
    offset += (capacity * valueSize(column.valueClass) + 7) & ~std::size_t{7};
  }
  data_ = LargeBuffer(std::max<std::size_t>(offset, 1));
}

std::size_t RowBlock::rowsFor(const Description& description, std::size_t bytes,
                              std::size_t minimum) {
  std::size_t rowBytes = 0;
  for (const ColumnDescription& column : description.columns) {
    rowBytes += valueSize(column.valueClass);
  }
  return std::max(minimum, bytes / std::max<std::size_t>(rowBytes, 1));
}

std::size_t RowBlock::append(const RowBlock& from, std::size_t first) {
  // `first` must not exceed from.rows_, or the unsigned difference wraps. Both blocks need the
  // same column classes, as sizes come from this one.
  const std::size_t count = std::min(capacity_ - rows_, from.rows_ - first);
  if (count == 0) return 0;
  for (std::size_t column = 0; column < classes_.size(); ++column) {
    const std::size_t size = valueSize(classes_[column]);
    std::memcpy(columnData(column) + rows_ * size, from.columnData(column) + first * size,
                count * size);
  }
  rows_ += count;
  return count;
}

}  // namespace plenvik
