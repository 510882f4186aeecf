/*
 * Moves a full block's content into larger storage, and appends bytes by reserving room, copying,
 * then counting them.
 */
#include "scan/byte_block.h"

#include <algorithm>
#include <cstring>

namespace plenvik {

void ByteBlock::grow(std::size_t extra) {
  // At least doubles: 4096 full bytes asked for 1 more become 8192.
  const std::size_t capacity = std::max(capacity_ * 2, size_ + extra);
  std::unique_ptr<char[]> grown(new char[capacity]);
  if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
  bytes_ = std::move(grown);
  capacity_ = capacity;
}

void ByteBlock::append(std::string_view bytes) {
  if (bytes.empty()) return;
  std::memcpy(reserveMore(bytes.size()), bytes.data(), bytes.size());
  grew(bytes.size());
}

}  // namespace plenvik
