// The common end of a converter's scan.
#pragma once

#include "conversion_stats.h"
#include "output_writer.h"
#include "raw_log_window.h"

namespace plenvik {

// Flushes `out`, records the bytes read and written in `stats`, and tells how
// the scan ended: a failed write outweighs a failed read.
inline ScanOutcome finishScan(const RawLogWindow& window, OutputWriter& out,
                              ConversionStats& stats) {
  ScanOutcome outcome = window.failed() ? ScanOutcome::kReadFailed : ScanOutcome::kScanned;
  if (!out.finish()) outcome = ScanOutcome::kWriteFailed;
  stats.bytesRead = window.bytesRead();
  stats.bytesWritten = out.bytesWritten();
  return outcome;
}

}  // namespace plenvik
