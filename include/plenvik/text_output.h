// The column text, one line of numbers per frame, written to a stream of the
// caller's: standard output, a pipe, a file the caller opened.
#pragma once

#include <cstdio>
#include <memory>

#include "plenvik/frame_sink.h"

namespace plenvik {

// The sink that writes the column text to `stream`, open for writing (in
// binary mode on Windows: every line ends in CR LF already), exactly as
// convertRawFile writes it to a file. Flushes the stream when the conversion
// ends; borrows it and never closes it. Null when memory runs out. Never
// throws.
std::unique_ptr<FrameSink> textColumnSink(std::FILE* stream);

}  // namespace plenvik
