// The MAT-file output as a module that the command line loads only for
// --format=mat: matio and HDF5 bring some forty libraries with them, whose
// loading would otherwise slow down every conversion to text.
#include "sinks/mat_column_sink.h"

// Creates the sink as MatColumnSink::create does; null when the file cannot be
// created. The caller owns the sink and deletes it through FrameSink. Never
// throws.
extern "C" __attribute__((visibility("default"))) plenvik::FrameSink* plenvik_create_mat_sink(
    const char* path) noexcept {
  try {
    return plenvik::MatColumnSink::create(path).release();
  } catch (...) {
    return nullptr;
  }
}
