// A piece of a log's bytes, or the column text made of them, held until
// their turn to be written.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "plenvik/frame_sink.h"

namespace plenvik {

// A growable block of bytes that, unlike a std::string, is not cleared when
// it grows: every byte is written before it is read. As a LineOutput it
// gathers lines for a later write, whole.
class ByteBlock final : public LineOutput {
 public:
  char* data() { return bytes_.get(); }
  const char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::string_view view() const { return std::string_view(data(), size_); }

  // Room for `extra` more bytes after size(), keeping the content; throws
  // std::bad_alloc when there is no memory, the block then as it was.
  // Inline: a line of column text asks for its room.
  char* reserveMore(std::size_t extra) {
    if (capacity() - size_ < extra) grow(extra);
    return data() + size_;
  }
  void grew(std::size_t length) { size_ += length; }
  void shrinkTo(std::size_t size) { size_ = size; }
  void clear() { size_ = 0; }
  void append(std::string_view bytes);

  char* reserve(std::size_t length) override { return reserveMore(length); }
  void commit(std::size_t length) override { grew(length); }

 private:
  void grow(std::size_t extra);

  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

}  // namespace plenvik
