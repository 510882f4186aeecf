/*
 * Gathers small texts in a buffer and hands them to the stream in larger writes. The first short
 * write sets a flag that stops all later ones, so callers may keep appending and ask finish()
 * once, at the end, whether everything arrived.
 */
#include "output_writer.h"

#include <cstring>

namespace plenvik {

OutputWriter::OutputWriter(std::FILE* stream)
    : stream_(stream), buffer_(new char[kBufferSize]) {}

void OutputWriter::append(std::string_view text) {
  if (text.size() > kBufferSize - used_) {
    // Earlier text must go out first, or an oversized one would overtake it.
    drain();
    if (text.size() > kBufferSize) {
      writeThrough(text);
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, text.data(), text.size());
  used_ += text.size();
}

void OutputWriter::drain() {
  writeThrough(std::string_view(buffer_.get(), used_));
  // Emptied even after a failure, so that append still has room.
  used_ = 0;
}

void OutputWriter::writeThrough(std::string_view text) {
  if (failed_ || text.empty()) return;
  const std::size_t written = std::fwrite(text.data(), 1, text.size(), stream_);
  bytesWritten_ += written;
  if (written != text.size()) failed_ = true;
}

bool OutputWriter::finish() {
  drain();
  if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) failed_ = true;
  return !failed_;
}

}  // namespace plenvik
