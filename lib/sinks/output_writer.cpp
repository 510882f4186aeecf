#include "sinks/output_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "plenvik/platform.h"

namespace plenvik {

OutputWriter::OutputWriter(std::FILE* stream, bool writeBackEarly)
    : stream_(stream), writeBackEarly_(writeBackEarly) {
  // A stream of the caller's may stand anywhere in its file; a pipe stands
  // nowhere, and nothing of it is written back.
  const long at = std::ftell(stream);
  streamStart_ = at > 0 ? static_cast<std::uint64_t>(at) : 0;
}

void OutputWriter::append(std::string_view text) {
  if (text.empty()) return;
  if (text.size() > capacity_ - used_) {
    drain();
    if (text.size() > capacity_) {
      writeThrough(text);
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, text.data(), text.size());
  used_ += text.size();
}

void OutputWriter::drain() {
  writeThrough(std::string_view(buffer_.get(), used_));
  used_ = 0;
  // Only a buffer that ran out of room (or none yet) is drained before the
  // end: the output goes on, so make the buffer larger.
  if (capacity_ < kBufferSize) grow(capacity_ * 2);
}

void OutputWriter::grow(std::size_t atLeast) {
  std::size_t capacity = std::max(capacity_, kFirstBufferSize);
  while (capacity < atLeast) capacity *= 2;
  buffer_.reset(new char[capacity]);  // empty when called: nothing to copy
  capacity_ = capacity;
}

void OutputWriter::writeThrough(std::string_view text) {
  if (failed_ || text.empty()) return;
  const std::size_t written = std::fwrite(text.data(), 1, text.size(), stream_);
  bytesWritten_ += written;
  if (written != text.size()) failed_ = true;
  // Whole steps only, the last of them at least a step behind: the stream
  // may hold a few bytes still, and a page being filled is better left.
  if (writeBackEarly_ && bytesWritten_ - writtenBack_ >= 2 * kWriteBackStep) {
    const std::uint64_t upTo = (bytesWritten_ / kWriteBackStep - 1) * kWriteBackStep;
    startWritingBack(stream_, streamStart_ + writtenBack_, upTo - writtenBack_);
    writtenBack_ = upTo;
  }
}

bool OutputWriter::finish() {
  writeThrough(std::string_view(buffer_.get(), used_));
  used_ = 0;
  if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) failed_ = true;
  return !failed_;
}

}  // namespace plenvik
