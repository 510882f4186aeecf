#include "plenvik/column_store.h"

#include <cstring>

namespace plenvik {

namespace {

// Blocks of whole huge pages (see LargeBuffer).
constexpr std::size_t kChunkBytes = std::size_t{8} << 20;

}  // namespace

void ColumnStore::begin(const ColumnSet& columns) {
  columns_ = columns;
  if (chunkRows_ == 0) chunkRows_ = ColumnBlock::rowsFor(columns, kChunkBytes, 1);
  rowBytes_ = columns.hasChecksum ? 1 : 0;
  for (const Column& column : columns.columns) rowBytes_ += valueSize(valueClassOf(column.type));
}

ColumnBlock& ColumnStore::blockWithRoom() {
  if (blocks_.empty() || blocks_.back().full()) blocks_.emplace_back(columns_, chunkRows_);
  ++rows_;
  bytesKept_ += rowBytes_;
  return blocks_.back();
}

void ColumnStore::binaryFrame(std::span<const FieldValue> values, bool checksumsHeld) {
  blockWithRoom().addBinary(values, checksumsHeld);
}

void ColumnStore::delimitedFrame(std::span<const DelimitedField> fields) {
  blockWithRoom().addDelimited(fields);
}

bool ColumnStore::finish(const ConversionStats& stats, bool /*complete*/) {
  stats_ = stats;
  return true;
}

void ColumnStore::copyColumn(std::size_t column, void* out) const {
  auto* cursor = static_cast<std::byte*>(out);
  for (const ColumnBlock& block : blocks_) {
    const std::size_t bytes = block.rows() * valueSize(block.columnClass(column));
    std::memcpy(cursor, block.columnData(column), bytes);
    cursor += bytes;
  }
}

void ColumnStore::copyVerdicts(std::uint8_t* out) const {
  for (const ColumnBlock& block : blocks_) {
    std::memcpy(out, block.verdicts(), block.rows());
    out += block.rows();
  }
}

}  // namespace plenvik
