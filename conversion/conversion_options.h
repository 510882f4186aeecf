// What a caller may ask of a conversion besides its paths.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "frame_sink.h"
#include "reporter.h"

namespace plenvik {

struct ConversionOptions {
  // When set, called after each read of the raw log with the number of bytes
  // read so far, so that a caller can show progress on long logs.
  std::function<void(std::uint64_t bytesRead)> onBytesRead;

  // Threads that a large delimited log may be converted with, side by side:
  // 0 for as many as the processor has cores, 1 for the calling thread alone.
  // The output is the same whatever the number.
  unsigned threads = 0;

  // Creates or empties the output at `path` and returns the sink that writes
  // it; nothing when it cannot be created (the driver reports that). Unset:
  // the column text. Errors the sink meets later go to `reporter`.
  std::function<std::unique_ptr<FrameSink>(const char* path, Reporter& reporter)> createSink;
};

}  // namespace plenvik
