// What a caller may ask of a conversion besides its paths.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "plenvik/frame_sink.h"

namespace plenvik {

// Where a delimited frame ends.
enum class LineEnd : std::uint8_t {
  kCrLf,  // at CR LF
  kLf,    // at LF; a CR just before it is not part of the frame, so that logs
          // whose lines end in LF and logs whose lines end in CR LF read alike
};

struct ConversionOptions {
  // When set, called after each read of the raw log with the number of bytes
  // read so far, so that a caller can show progress on long logs.
  std::function<void(std::uint64_t bytesRead)> onBytesRead;

  // When set, asked after each read of the raw log (reads of at most 256 KiB,
  // so every few milliseconds of work on a long log), also after a read that
  // failed or found the log's end. Once it answers true the conversion stops
  // reading: it reports "<program>: Error: Conversion of '<raw log>'
  // stopped." and returns 1, with the output finished as incomplete. It may
  // be asked from any thread of the conversion, one call at a time. A read
  // that blocks (a FIFO or a terminal with nothing to read) is not cut short
  // by it; a signal that interrupts the read is.
  std::function<bool()> stopRequested;

  // Threads that a large log may be converted with, side by side:
  // 0 for as many as the processor has cores, 1 for the calling thread alone.
  // The output is the same whatever the number.
  unsigned threads = 0;

  // Where the frames of a delimited log end.
  LineEnd lineEnd = LineEnd::kCrLf;

  // Returns the sink that writes the output at `path`, asked for only once
  // the definition is found usable; nothing when it cannot be created (the
  // driver reports that). Unset: the column text. A sink's later failure
  // shows in failed() and finish(), which the driver reports.
  std::function<std::unique_ptr<FrameSink>(const char* path)> createSink;
};

}  // namespace plenvik
