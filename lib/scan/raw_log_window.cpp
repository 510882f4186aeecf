#include "scan/raw_log_window.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "plenvik/platform.h"
#include "scan/find_pattern.h"

namespace plenvik {

namespace {

std::size_t offsetInBlock(std::uint64_t position) {
  return static_cast<std::size_t>(position % RawLogWindow::kBlockSize);
}

}  // namespace

bool RawLogWindow::moveKeptBytes(std::uint64_t keepFrom, std::size_t capacity) {
  const char* const kept = at(keepFrom);
  const auto keptLength = static_cast<std::size_t>(end() - keepFrom);
  const std::size_t keptOffset = offsetInBlock(keepFrom);
  if (capacity > capacity_) {
    std::size_t space = capacity + kBlockSize;
    std::unique_ptr<char[]> grown(new (std::nothrow) char[space]);
    if (!grown) return false;
    void* aligned = grown.get();
    std::align(kBlockSize, capacity, aligned, space);
    char* const grownBlock = static_cast<char*>(aligned);
    if (keptLength > 0) std::memcpy(grownBlock + keptOffset, kept, keptLength);
    storage_ = std::move(grown);
    block_ = grownBlock;
    capacity_ = capacity;
  } else if (keptLength > 0) {
    std::memmove(block_ + keptOffset, kept, keptLength);
  }
  data_ = block_ + keptOffset;
  start_ = keepFrom;
  length_ = keptLength;
  return true;
}

bool RawLogWindow::loadMore(std::uint64_t keepFrom) {
  if (exhausted_ || failed_) return false;
  // Read on to the block boundary readSize_ past the last one reached.
  const std::uint64_t readEnd = end() - offsetInBlock(end()) + readSize_;
  const auto spanNeeded = static_cast<std::size_t>(readEnd - keepFrom);
  char* const kept = at(keepFrom);
  if (capacity_ - static_cast<std::size_t>(kept - block_) >= spanNeeded) {
    // Room behind the kept bytes: they stay where they are, however many.
    data_ = kept;
    length_ = static_cast<std::size_t>(end() - keepFrom);
    start_ = keepFrom;
  } else {
    // Whole blocks, as readEnd is a block boundary. Growing doubles, so that
    // a huge frame costs amortised linear copying.
    const std::size_t required = offsetInBlock(keepFrom) + spanNeeded;
    const std::size_t capacity =
        required <= capacity_ ? capacity_ : std::max(capacity_ * 2, required);
    if (!moveKeptBytes(keepFrom, capacity)) {
      failed_ = true;
      return false;
    }
  }

  const auto wanted = static_cast<std::size_t>(readEnd - end());
  const std::size_t got = std::fread(data_ + length_, 1, wanted, stream_);
  length_ += got;
  // A log that fills its reads is a long one: read it in larger steps.
  if (got == wanted && readSize_ < kChunkSize) readSize_ *= 2;
  if (onBytesRead_ && got > 0) onBytesRead_(end());
  if (stopRequested_ && stopRequested_()) {
    failed_ = true;
    return false;
  }
  if (got < wanted) {
    if (std::ferror(stream_)) {
      failed_ = true;
    } else {
      exhausted_ = true;
    }
  }
  return got > 0;
}
template <typename Search>
std::optional<std::uint64_t> RawLogWindow::findWith(const Search& search, std::uint64_t from,
                                                    std::optional<std::uint64_t> keepFrom,
                                                    bool searched) {
  const std::size_t patternSize = search.header().size();
  if (patternSize == 0) return std::nullopt;
  for (;;) {
    if (failed_) return std::nullopt;
    if (!searched) {
      if (const auto found = search.find(this->from(from))) return from + *found;
    }
    searched = false;
    if (exhausted_) return std::nullopt;
    // A match may still begin in the last pattern length - 1 loaded bytes.
    const std::uint64_t tail = std::min<std::uint64_t>(length_, patternSize - 1);
    from = std::max(from, end() - tail);
    loadMore(keepFrom.value_or(from));
  }
}

namespace {

// The plain search, for a pattern searched for once.
class PlainSearch {
 public:
  explicit PlainSearch(std::string_view pattern) : pattern_(pattern) {}
  std::optional<std::size_t> find(std::string_view haystack) const {
    return findPattern(haystack, pattern_);
  }
  std::string_view header() const { return pattern_; }

 private:
  std::string_view pattern_;
};

}  // namespace

std::optional<std::uint64_t> RawLogWindow::find(std::string_view pattern, std::uint64_t from,
                                                std::optional<std::uint64_t> keepFrom) {
  return findWith(PlainSearch(pattern), from, keepFrom, false);
}

std::uint64_t RawLogWindow::findBeyondLoaded(const HeaderSearch& search, std::uint64_t from) {
  return findWith(search, from, std::nullopt, true).value_or(kNoHeader);
}

std::optional<std::uint64_t> RawLogWindow::lengthOfLog() {
  if (exhausted_) return end();
  if (!lengthOfLog_ || *lengthOfLog_ < end()) {
    const auto left = bytesLeftInFile(stream_);
    if (!left) return std::nullopt;
    lengthOfLog_ = end() + *left;
  }
  return lengthOfLog_;
}

bool RawLogWindow::ensureLoaded(std::uint64_t position, std::uint64_t length) {
  if (end() - position < length && length > kChunkSize) {
    // Growing by doubling would hold up to twice a long span, and the old
    // block beside the new one while moving; the span and the slack of the
    // last read fit in this many whole blocks.
    const std::uint64_t room = offsetInBlock(position) + length + kChunkSize;
    const std::uint64_t capacity = (room + kBlockSize - 1) / kBlockSize * kBlockSize;
    const auto logLength = lengthOfLog();
    if (logLength && position + length <= *logLength && capacity > capacity_ &&
        capacity <= std::numeric_limits<std::size_t>::max() - kBlockSize &&
        !moveKeptBytes(position, static_cast<std::size_t>(capacity))) {
      failed_ = true;
      return false;
    }
  }
  while (end() - position < length) {
    if (!loadMore(position)) return false;
  }
  return true;
}

}  // namespace plenvik
