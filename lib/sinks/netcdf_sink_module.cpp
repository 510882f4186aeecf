// The netCDF output as a module that the command line loads only when it
// needs it: netCDF-C and HDF5 bring their own tail of libraries, whose loading
// would otherwise slow down every conversion to text.
#include "plenvik/frame_sink.h"
#include "sinks/netcdf_column_sink.h"

// Creates the sink that writes a netCDF file at `path`; null when the file
// cannot be created. The caller owns the sink and deletes it through
// FrameSink. Never throws.
extern "C" __attribute__((visibility("default"))) plenvik::FrameSink* plenvik_create_netcdf_sink(
    const char* path) noexcept {
  try {
    return plenvik::NetcdfColumnSink::create(path).release();
  } catch (...) {
    return nullptr;
  }
}
