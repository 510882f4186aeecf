// Memory for many values that are written once, start to end.
#pragma once

#include <cstddef>

namespace plenvik {

// Uninitialised room for `size` bytes. From kLargeSize on, where the system
// can (see mapHugePageMemory), it is mapped apart, aligned to a huge page and
// asked to be backed by huge pages: the
// first write to every 4 KiB page costs a fault of its own, which in a
// virtual machine can take longer than the conversion of the page's values,
// and a huge page takes one fault for 512 of them. Elsewhere, and for less,
// plain heap memory. Throws std::bad_alloc when there is no memory. Moves,
// never copies.
class LargeBuffer {
 public:
  static constexpr std::size_t kLargeSize = std::size_t{2} << 20;

  LargeBuffer() = default;
  explicit LargeBuffer(std::size_t size);
  ~LargeBuffer();
  LargeBuffer(LargeBuffer&& other) noexcept;
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  std::byte* data() const { return data_; }
  std::size_t size() const { return size_; }

  // Room for `newSize` bytes, no fewer than size(), the first size() kept:
  // mapped memory moves its pages (remapHugePageMemory), heap memory is
  // copied, and heap memory that grows to kLargeSize is mapped from then
  // on. data() may change. Throws std::bad_alloc, the buffer then as it was.
  void grow(std::size_t newSize);

 private:
  void release() noexcept;

  std::byte* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
};

}  // namespace plenvik
