#include "progress_line.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#endif

namespace plenvik::cli {

namespace {

// A Windows console shows "\033[K" as text unless it is told to interpret
// terminal sequences (Windows 10 and later understand them).
void letConsoleInterpretSequences([[maybe_unused]] std::FILE* terminal) {
#if defined(_WIN32)
  const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(terminal)));
  DWORD mode = 0;
  if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
    SetConsoleMode(console, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
#endif
}

}  // namespace

ProgressLine::ProgressLine(std::FILE* terminal, std::uint64_t totalBytes)
    : terminal_(terminal), totalBytes_(totalBytes) {
  letConsoleInterpretSequences(terminal_);
}

void ProgressLine::update(std::uint64_t bytesRead) {
  const Clock::time_point now = Clock::now();
  if (shown_ && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
  lastDrawn_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double percent =
      totalBytes_ == 0 ? 100.0 : 100.0 * static_cast<double>(bytesRead) / static_cast<double>(totalBytes_);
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
