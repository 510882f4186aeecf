// Buffered writing of the column output to an open stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

namespace plenvik {

// Collects output text and hands it to `stream` in large blocks. The buffer
// is made at the first output, small, and doubles up to kBufferSize while the
// output goes on: a conversion that writes nothing (a refused definition, a
// log without frames) costs no buffer. Owns
// only its buffer; the stream stays open and belongs to the caller. After a
// failed write every later write is skipped and failed() stays true. With
// `writeBackEarly`, each kWriteBackStep bytes written, the system is asked to
// start writing them back (startWritingBack), so that they are not all left
// for the close.
class OutputWriter {
 public:
  static constexpr std::size_t kFirstBufferSize = 1 << 12;
  static constexpr std::size_t kBufferSize = 1 << 19;
  static constexpr std::uint64_t kWriteBackStep = std::uint64_t{1} << 20;

  OutputWriter(std::FILE* stream, bool writeBackEarly);
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  void append(std::string_view text);
  // Writes what is buffered, then `text` straight from where it lies: for
  // blocks of output made elsewhere, which a copy would only slow down.
  void appendBlock(std::string_view text) {
    writeThrough(std::string_view(buffer_.get(), used_));
    used_ = 0;
    writeThrough(text);
  }
  // Room for `length` more bytes at once (length <= kBufferSize); commit() then
  // records how many of them were filled.
  char* reserve(std::size_t length) {
    if (capacity_ - used_ < length || capacity_ == 0) {
      drain();
      if (capacity_ < length) grow(length);
    }
    return buffer_.get() + used_;
  }
  void commit(std::size_t length) { used_ += length; }

  // Writes what is buffered and flushes the stream. Returns false when any
  // write so far failed.
  bool finish();

  bool failed() const { return failed_; }
  std::uint64_t bytesWritten() const { return bytesWritten_; }

 private:
  void drain();
  void grow(std::size_t atLeast);
  void writeThrough(std::string_view text);

  std::FILE* stream_;
  std::unique_ptr<char[]> buffer_;  // none before the first output
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::uint64_t bytesWritten_ = 0;
  std::uint64_t streamStart_ = 0;  // where the stream stood in its file at the start
  std::uint64_t writtenBack_ = 0;  // the bytes before this were asked to be written back
  bool writeBackEarly_;
  bool failed_ = false;
};

}  // namespace plenvik
