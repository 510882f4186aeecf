// A progress line on a terminal, rewritten in place while a log converts.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace plenvik::cli {

class ProgressLine {
 public:
  // Shows progress of reading `totalBytes` on `terminal`, which must be a
  // terminal: the line is drawn with a carriage return and erased at the end.
  ProgressLine(std::FILE* terminal, std::uint64_t totalBytes);
  ~ProgressLine() { clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Redraws the line, at most ten times a second.
  void update(std::uint64_t bytesRead);
  // Erases the line; later updates draw it again.
  void clear();

 private:
  using Clock = std::chrono::steady_clock;
  std::FILE* terminal_;
  std::uint64_t totalBytes_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastDrawn_{};
  bool shown_ = false;
};

}  // namespace plenvik::cli
