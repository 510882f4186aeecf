// A bounded, sliding view of a raw log that is read front to back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "scan/header_search.h"

namespace plenvik {

// Holds the bytes of the log from start() to end() (absolute positions) in
// one block. loadMore() drops what lies before a given position and reads
// on behind the loaded bytes. Reads start small, so a short log costs little,
// and double up to kChunkSize while the log goes on; the block grows only when
// the kept bytes leave too little room for a read, so memory stays near one
// chunk unless a single frame is larger. Reads no larger than a chunk of
// 256 KiB stay in the core's own cache between the kernel's copy and the
// scan, which makes the whole conversion markedly faster than with larger
// reads.
// Reads end at multiples of kBlockSize in the log, and each byte lies as far
// past a kBlockSize boundary in memory as in the log: the C library then
// hands each read to the system whole, in one call, and the kernel copies to
// page-aligned memory, about a fifth faster than to a misaligned address.
// Long stretches between frames then cost little more than reading them.
// The caller may rewrite loaded bytes in place; they stay as written until
// they are dropped. Borrows the stream and never closes it.
class RawLogWindow {
 public:
  static constexpr std::size_t kFirstRead = std::size_t{4} << 10;
  static constexpr std::size_t kChunkSize = std::size_t{1} << 18;
  static constexpr std::size_t kBlockSize = std::size_t{4} << 10;

  // `onBytesRead`, when set, is told the total read so far after each read.
  // `stopRequested`, when set, is asked after each read; once it answers
  // true, reading ends as if it had failed.
  explicit RawLogWindow(std::FILE* stream, std::function<void(std::uint64_t)> onBytesRead = nullptr,
                        std::function<bool()> stopRequested = nullptr)
      : stream_(stream),
        onBytesRead_(std::move(onBytesRead)),
        stopRequested_(std::move(stopRequested)) {}
  RawLogWindow(const RawLogWindow&) = delete;
  RawLogWindow& operator=(const RawLogWindow&) = delete;

  std::uint64_t start() const { return start_; }
  std::uint64_t end() const { return start_ + length_; }

  // The loaded bytes from `position` (start() <= position <= end()) to end().
  std::string_view from(std::uint64_t position) const {
    const auto offset = static_cast<std::size_t>(position - start_);
    return std::string_view(data_ + offset, length_ - offset);
  }
  char* at(std::uint64_t position) { return data_ + static_cast<std::size_t>(position - start_); }

  // Keeps the bytes from `keepFrom` (start() <= keepFrom <= end()) and reads
  // more. Returns false when nothing more was read: the log has ended, or
  // reading failed (then failed() is true).
  bool loadMore(std::uint64_t keepFrom);

  // The position of the first occurrence of `pattern` at or after `from`,
  // reading on as needed; nothing once the log has ended without one, or when
  // reading fails. Keeps the bytes from `keepFrom` (<= from) loaded; without
  // it, only the bytes the search still needs, so a long stretch without the
  // pattern costs no memory.
  std::optional<std::uint64_t> find(std::string_view pattern, std::uint64_t from,
                                    std::optional<std::uint64_t> keepFrom = std::nullopt);
  // The same, for the header that `search` looks for, with kNoHeader for
  // nothing. The loaded bytes are searched here, without a call, as a scan
  // asks once per frame.
  static constexpr std::uint64_t kNoHeader = UINT64_MAX;
  std::uint64_t findHeader(const HeaderSearch& search, std::uint64_t from) {
    if (failed_ || search.header().empty()) return kNoHeader;
    const std::size_t found = search.position(this->from(from));
    if (found != HeaderSearch::kNone) return from + found;
    return findBeyondLoaded(search, from);
  }

  // Reads on until the `length` bytes from `position` are loaded, keeping the
  // bytes from `position`; false when the log ends before them or reading
  // fails. A span longer than a chunk that the file's length says the log
  // holds gets its room at once, so memory stays near its length.
  bool ensureLoaded(std::uint64_t position, std::uint64_t length);

  // The log's length as the file behind the stream tells it, without reading:
  // what loadMore() could still bring in, plus end(). Asked of the file once,
  // and again only after reading has gone past that length (a log that is
  // still being written). Nothing when the stream is no regular file (a pipe,
  // a device) and only reading tells.
  std::optional<std::uint64_t> lengthOfLog();

  // What the window's block costs in memory.
  std::size_t footprint() const { return capacity_ == 0 ? 0 : capacity_ + kBlockSize; }

  bool failed() const { return failed_; }
  std::uint64_t bytesRead() const { return end(); }

 private:
  std::FILE* stream_;
  std::function<void(std::uint64_t)> onBytesRead_;
  std::function<bool()> stopRequested_;
  // Moves the bytes from `keepFrom` to the front of the block, as far past a
  // kBlockSize boundary as in the log, first into a new block when
  // `capacity` is larger than the current one; false when memory runs out.
  bool moveKeptBytes(std::uint64_t keepFrom, std::size_t capacity);
  // find's search on, once the loaded bytes from `from` on hold no header.
  std::uint64_t findBeyondLoaded(const HeaderSearch& search, std::uint64_t from);
  // find's loop; `searched` when the loaded bytes from `from` on are known to
  // hold no occurrence.
  template <typename Search>
  std::optional<std::uint64_t> findWith(const Search& search, std::uint64_t from,
                                        std::optional<std::uint64_t> keepFrom, bool searched);

  std::unique_ptr<char[]> storage_;
  char* block_ = nullptr;     // storage_ from its first block boundary on
  std::size_t capacity_ = 0;  // usable bytes from block_, whole blocks
  char* data_ = nullptr;      // where start() lies in the block
  std::size_t readSize_ = kFirstRead;
  std::size_t length_ = 0;
  std::uint64_t start_ = 0;
  std::optional<std::uint64_t> lengthOfLog_;
  bool exhausted_ = false;
  bool failed_ = false;
};

}  // namespace plenvik
