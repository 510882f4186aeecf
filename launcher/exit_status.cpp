#include "exit_status.h"

int exitStatusFor(int status) {
#if defined(_WIN32)
  // A Windows parent sees the whole 32-bit status.
  return status;
#else
  constexpr int kBitsSeen = 0xFF;
  return status != 0 && (status & kBitsSeen) == 0 ? kHiddenFailureStatus : status;
#endif
}

bool flushedWhole(std::FILE* stream) {
  const bool flushed = std::fflush(stream) == 0;
  return flushed && std::ferror(stream) == 0;
}
