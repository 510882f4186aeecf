// An owned C stream, closed exactly once: by close() or when it goes away.
#pragma once

#include <cstdio>
#include <utility>

namespace plenvik {

class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(std::FILE* stream) : stream_(stream) {}
  ~FileHandle() { close(); }

  FileHandle(FileHandle&& other) noexcept : stream_(std::exchange(other.stream_, nullptr)) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      close();
      stream_ = std::exchange(other.stream_, nullptr);
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  std::FILE* get() const { return stream_; }
  explicit operator bool() const { return stream_ != nullptr; }

  // Closes the stream; returns false when buffered data could not be written
  // or the stream had an error. Closing an empty handle succeeds.
  bool close() {
    if (stream_ == nullptr) return true;
    const bool hadError = std::ferror(stream_) != 0;
    const bool closed = std::fclose(std::exchange(stream_, nullptr)) == 0;
    return closed && !hadError;
  }

 private:
  std::FILE* stream_ = nullptr;
};

}  // namespace plenvik
