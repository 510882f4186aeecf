// How many threads a conversion shares a large log out among.
#pragma once

#include <algorithm>
#include <thread>

namespace plenvik {

// More threads than this gain nothing: reading the log and writing the
// output, one at a time, keep pace with about four scans.
inline constexpr unsigned kMaxWorkerThreads = 4;

// The threads for `asked` (ConversionOptions::threads): 0 for one per
// processor core; never fewer than 1 or more than kMaxWorkerThreads.
inline unsigned workerThreadsFor(unsigned asked) {
  // Asked of the system once: it reads a file of the kernel's each time,
  // which costs a short log's conversion more than its scan.
  static const unsigned cores = std::thread::hardware_concurrency();
  if (asked == 0) asked = cores;
  return std::clamp(asked, 1u, kMaxWorkerThreads);
}

}  // namespace plenvik
