// How the command line creates the sink of a typed output that a module
// loaded on demand writes.
#pragma once

#include <functional>
#include <memory>

#include "plenvik/frame_sink.h"

namespace plenvik::cli {

// Creates the sink that writes the output at `path`; null when it cannot.
using SinkFactory = std::function<std::unique_ptr<FrameSink>(const char* path)>;

}  // namespace plenvik::cli
