/*
 * Owns a block of raw memory that comes either from operator new or, on Linux and from kLargeSize
 * up, from an anonymous mapping aligned for huge pages. The flag mapped_ records which, and
 * release() relies on it to give the memory back the same way. Moves hand over pointer, size and
 * flag together and leave the source empty.
 */
#include "large_buffer.h"

#include <cstdint>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__linux__) && defined(MADV_HUGEPAGE)
#define PLENVIK_HAS_HUGE_PAGES 1
#endif

namespace plenvik {

#if PLENVIK_HAS_HUGE_PAGES
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t roundUp(std::size_t value, std::size_t step) {
  return (value + step - 1) / step * step;
}

}  // namespace
#endif

LargeBuffer::LargeBuffer(std::size_t size) : size_(size) {
#if PLENVIK_HAS_HUGE_PAGES
  if (size >= kLargeSize) {
    // Mapped with a huge page to spare, then cut to an aligned span.
    const std::size_t length = roundUp(size, kHugePage);
    // Mapped at 3 MiB, the span starts at 4 MiB: 1 MiB is cut off in front and 1 MiB behind. An
    // address already aligned loses only the spare 2 MiB at the end.
    void* const mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto address = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = roundUp(address, kHugePage);
    if (aligned > address) munmap(mapped, aligned - address);
    if (const std::size_t tail = address + kHugePage - aligned; tail > 0) {
      munmap(reinterpret_cast<void*>(aligned + length), tail);
    }
    data_ = reinterpret_cast<std::byte*>(aligned);
    mapped_ = true;
    // Only advice: the memory is usable whether or not it is taken.
    madvise(data_, length, MADV_HUGEPAGE);
    return;
  }
#endif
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

void LargeBuffer::release() noexcept {
  if (data_ == nullptr) return;
#if PLENVIK_HAS_HUGE_PAGES
  if (mapped_) {
    // Must round as the constructor did, since size_ holds the size asked for, not the length
    // mapped.
    munmap(data_, roundUp(size_, kHugePage));
    data_ = nullptr;
    return;
  }
#endif
  ::operator delete(data_);
  data_ = nullptr;
}

void adviseHugePages(void* start, std::size_t size) {
#if PLENVIK_HAS_HUGE_PAGES
  // Rounds inwards, so that only huge pages wholly inside the range are advised; a range that
  // holds none is left alone.
  const auto first = roundUp(reinterpret_cast<std::uintptr_t>(start), kHugePage);
  const auto end = (reinterpret_cast<std::uintptr_t>(start) + size) / kHugePage * kHugePage;
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  static_cast<void>(start);
  static_cast<void>(size);
#endif
}

}  // namespace plenvik
