/*
 * Makes a column text sink for an open stream, or null when memory runs out.
 */
#include "plenvik/text_output.h"

#include <new>

#include "sinks/text_column_sink.h"

namespace plenvik {

std::unique_ptr<FrameSink> textColumnSink(std::FILE* stream) {
  try {
    return std::make_unique<TextColumnSink>(stream);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace plenvik
