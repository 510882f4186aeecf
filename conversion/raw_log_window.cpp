#include "raw_log_window.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "find_pattern.h"

namespace plenvik {

bool RawLogWindow::loadMore(std::uint64_t keepFrom) {
  if (exhausted_ || failed_) return false;
  const auto dropped = static_cast<std::size_t>(keepFrom - start_);
  const std::size_t kept = length_ - dropped;
  if (capacity_ - kept < readSize_) {
    // Too little room for the next read: grow, doubling, so that a huge
    // frame costs amortised linear copying.
    const std::size_t newCapacity = std::max(capacity_ * 2, kept + readSize_);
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
  // A log that fills its reads is a long one: read it in larger steps.
  if (got == wanted && readSize_ < kChunkSize) readSize_ *= 2;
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

std::optional<std::uint64_t> RawLogWindow::find(std::string_view pattern, std::uint64_t from,
                                                std::optional<std::uint64_t> keepFrom) {
  if (pattern.empty()) return std::nullopt;
  for (;;) {
    if (failed_) return std::nullopt;
    if (const auto found = findPattern(this->from(from), pattern)) return from + *found;
    if (exhausted_) return std::nullopt;
    // A match may still begin in the last pattern length - 1 loaded bytes.
    const std::uint64_t tail = std::min<std::uint64_t>(length_, pattern.size() - 1);
    from = std::max(from, end() - tail);
    loadMore(keepFrom.value_or(from));
  }
}

bool RawLogWindow::ensureLoaded(std::uint64_t position, std::uint64_t length) {
  while (end() - position < length) {
    if (!loadMore(position)) return false;
  }
  return true;
}

}  // namespace plenvik
