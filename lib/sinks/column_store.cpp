/*
 * Keeps rows in memory in a list of column blocks, laid out by the description that begin takes
 * before the first rows, until copyColumn joins a column's pieces.
 */
#include "plenvik/column_store.h"

#include <cstring>

namespace plenvik {

namespace {

// Blocks of whole huge pages (see LargeBuffer).
constexpr std::size_t kChunkBytes = std::size_t{8} << 20;

}  // namespace

void ColumnStore::begin(const Description& description) {
  description_ = description;
  // A block size of 0 means as many rows as rowsFor gives for 8 MiB.
  if (chunkRows_ == 0) chunkRows_ = RowBlock::rowsFor(description, kChunkBytes, 1);
}

void ColumnStore::rows(const RowBlock& block) {
  std::size_t rowBytes = 0;
  for (std::size_t column = 0; column < block.columnCount(); ++column) {
    rowBytes += valueSize(block.columnClass(column));
  }
  // An incoming block may straddle two kept ones: append returns how many rows it took, and the
  // rest goes to a new block.
  for (std::size_t first = 0; first < block.rows();) {
    if (blocks_.empty() || blocks_.back().full()) blocks_.emplace_back(description_, chunkRows_);
    const std::size_t copied = blocks_.back().append(block, first);
    first += copied;
    rows_ += copied;
    bytesKept_ += copied * rowBytes;
  }
}

bool ColumnStore::finish(const Description& description, bool /*complete*/) {
  description_ = description;
  return true;
}

void ColumnStore::copyColumn(std::size_t column, void* out) const {
  auto* cursor = static_cast<std::byte*>(out);
  for (const RowBlock& block : blocks_) {
    const std::size_t bytes = block.rows() * valueSize(block.columnClass(column));
    std::memcpy(cursor, block.columnData(column), bytes);
    cursor += bytes;
  }
}

}  // namespace plenvik
