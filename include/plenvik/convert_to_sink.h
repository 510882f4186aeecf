// A conversion of inputs named by their paths into a sink of the caller's:
// the columns kept in memory (ColumnStore), the column text on a stream
// (textColumnSink), a typed file (loadTypedOutput), or a FrameSink of the
// caller's own.
#pragma once

#include "plenvik/conversion_options.h"
#include "plenvik/conversion_stats.h"
#include "plenvik/frame_sink.h"
#include "plenvik/reporter.h"

namespace plenvik {

// Opens the definition and the raw log for reading (a FIFO so that
// options.stopRequested is heard while it waits for its writer or for data),
// then converts as convertOpenFiles does, writing no table file, and closes
// both. Returns 0 when the log was scanned, 1 when the conversion failed;
// every failure is reported to `reporter`, an input that cannot be opened as
// "<program>: Error: Cannot open '<path>' for reading.", and the sink is then
// left untouched. Otherwise the sink is begun when the instrument's columns
// are known and always finished. Never changes either input; the paths are
// only read. options.createSink is not used. When `stats` is given, the
// converter's counts are stored there. Nothing escapes it: running out of
// memory is reported as a failure.
int convertToSink(const char* definitionPath, const char* rawPath, FrameSink& sink,
                  const ConversionOptions& options, Reporter& reporter,
                  ConversionStats* stats = nullptr);

}  // namespace plenvik
