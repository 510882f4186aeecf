// How many threads a conversion shares a large log out among.
#pragma once

#include <algorithm>

#include "plenvik/platform.h"

namespace plenvik {

// More threads than this gain nothing: reading the log and writing the
// output, one at a time, keep pace with about four scans.
inline constexpr unsigned kMaxWorkerThreads = 4;

// The threads for `asked` (ConversionOptions::threads): 0 for one per
// processor core that the process may run on (more threads than cores only
// take turns, each with its pieces' memory to fault in); never fewer than 1
// or more than kMaxWorkerThreads.
inline unsigned workerThreadsFor(unsigned asked) {
  // Asked each time, as a long-lived host (an interpreter) may be moved to
  // other cores; on Linux a system call, no file read.
  if (asked == 0) asked = usableProcessorCount();
  return std::clamp(asked, 1u, kMaxWorkerThreads);
}

}  // namespace plenvik
