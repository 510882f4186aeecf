#include "raw_log_window.h"

#include <cstring>
#include <new>

namespace plenvik {

bool RawLogWindow::loadMore(std::uint64_t keepFrom) {
  if (exhausted_ || failed_) return false;
  const auto dropped = static_cast<std::size_t>(keepFrom - start_);
  const std::size_t kept = length_ - dropped;
  if (capacity_ - kept < kChunkSize) {
    // The kept bytes leave less than a chunk of room: grow, doubling, so a
    // huge frame costs amortised linear copying.
    std::size_t newCapacity = capacity_ == 0 ? 2 * kChunkSize : capacity_;
    while (newCapacity - kept < kChunkSize) newCapacity *= 2;
    std::unique_ptr<char[]> grown(new (std::nothrow) char[newCapacity]);
    if (!grown) {
      failed_ = true;
      return false;
    }
    if (kept > 0) std::memcpy(grown.get(), buffer_.get() + dropped, kept);
    buffer_ = std::move(grown);
    capacity_ = newCapacity;
  } else if (dropped > 0 && kept > 0) {
    std::memmove(buffer_.get(), buffer_.get() + dropped, kept);
  }
  start_ = keepFrom;
  length_ = kept;

  const std::size_t wanted = capacity_ - length_;
  const std::size_t got = std::fread(buffer_.get() + length_, 1, wanted, stream_);
  length_ += got;
  if (onBytesRead_ && got > 0) onBytesRead_(end());
  if (got < wanted) {
    if (std::ferror(stream_)) {
      failed_ = true;
    } else {
      exhausted_ = true;
    }
  }
  return got > 0;
}

}  // namespace plenvik
