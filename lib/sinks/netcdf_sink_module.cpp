// The netCDF output as a module that the command line loads only when it
// needs it: netCDF-C and HDF5 bring their own tail of libraries, whose loading
// would otherwise slow down every conversion to text.
#include <hdf5.h>

#include "plenvik/frame_sink.h"
#include "sinks/netcdf_column_sink.h"

namespace {

// HDF5 closes, at the process's exit, every file still open. Once a write
// has failed (a full disk), netCDF-C's close fails halfway and leaves HDF5 a
// file it can no longer close, and HDF5's exit handler (1.10) then crashes:
// a conversion that failed with its reason would end in SIGSEGV. The sink
// closes or discards every file it writes, so HDF5 has nothing to clean up
// at exit. It must be told before its first use, hence when the module is
// loaded; a process that used HDF5 before keeps HDF5's handler.
const bool hdf5LeavesFilesAtExit = [] {
  H5dont_atexit();
  return true;
}();

}  // namespace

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
