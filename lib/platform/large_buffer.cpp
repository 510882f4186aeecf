/*
 * Owns one block of bytes that comes either from a huge page mapping or from operator new, with
 * `mapped_` telling which, so that release() gives it back the same way. Moves hand the block over
 * and leave the source empty. Growing remaps a mapped block, while a heap block is copied into a
 * new buffer that is then moved in.
 */
#include "plenvik/large_buffer.h"

#include <cstring>
#include <new>
#include <utility>

#include "plenvik/platform.h"

namespace plenvik {

LargeBuffer::LargeBuffer(std::size_t size) : size_(size) {
  if (size >= kLargeSize) {
    data_ = static_cast<std::byte*>(mapHugePageMemory(size));
    mapped_ = data_ != nullptr;
    if (mapped_) return;
  }
  // Also reached when a large size got null from mapHugePageMemory; size 0 still allocates one
  // byte, so data_ is not null.
  data_ = static_cast<std::byte*>(::operator new(size > 0 ? size : 1));
}

LargeBuffer::~LargeBuffer() { release(); }

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

void LargeBuffer::grow(std::size_t newSize) {
  if (newSize <= size_) return;
  if (mapped_) {
    data_ = static_cast<std::byte*>(remapHugePageMemory(data_, size_, newSize));
    size_ = newSize;
    return;
  }
  LargeBuffer grown(newSize);
  // A moved-from buffer has size 0 and null data_, so there is nothing to copy.
  if (size_ > 0) std::memcpy(grown.data_, data_, size_);
  *this = std::move(grown);
}

void LargeBuffer::release() noexcept {
  if (data_ == nullptr) return;
  if (mapped_) {
    unmapHugePageMemory(data_, size_);
  } else {
    ::operator delete(data_);
  }
  data_ = nullptr;
}

}  // namespace plenvik
