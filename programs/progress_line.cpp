/*
 * Draws scan progress over a single terminal line, with percentage and average speed computed
 * since construction. shown_ links update() and clear(): it lets the first draw skip the time
 * limit and makes a repeated clear() write nothing.
 */
#include "progress_line.h"

#include "plenvik/platform.h"

namespace plenvik::cli {

ProgressLine::ProgressLine(std::FILE* terminal, std::uint64_t totalBytes)
    : terminal_(terminal), totalBytes_(totalBytes) {
  enableTerminalSequences(terminal_);
}

void ProgressLine::update(std::uint64_t bytesRead) {
  const Clock::time_point now = Clock::now();
  if (shown_ && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
  lastDrawn_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  // An empty log counts as fully read, which avoids 0/0. With 50 of 200 MB read after 0.5 s, the
  // line says 25% and 100 MB/s.
  const double percent =
      totalBytes_ == 0 ? 100.0
                       : 100.0 * static_cast<double>(bytesRead) / static_cast<double>(totalBytes_);
  const double megabytesPerSecond =
      seconds > 0 ? static_cast<double>(bytesRead) / 1e6 / seconds : 0.0;
  // "\033[K" erases what a longer earlier line left behind.
  std::fprintf(terminal_, "\rplenvik: %3.0f%% of %.1f MB scanned, %.0f MB/s\033[K",
               percent > 100.0 ? 100.0 : percent, static_cast<double>(totalBytes_) / 1e6,
               megabytesPerSecond);
  std::fflush(terminal_);
  shown_ = true;
}

void ProgressLine::clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", terminal_);
  std::fflush(terminal_);
  shown_ = false;
}

}  // namespace plenvik::cli
