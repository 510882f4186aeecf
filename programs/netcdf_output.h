// The netCDF output of the command line, loaded only when it is needed: for
// --format=netcdf, and to tell whether a netCDF file at OUTPUT is one that
// plenvik wrote.
#pragma once

#include <string>
#include <string_view>

#include "sink_factory.h"

namespace plenvik::cli {

// Loads the module that writes netCDF files (it lies beside the program) and
// returns its sink factory; the module stays loaded until the process ends.
// Returns an empty factory and sets `why` when this build has no netCDF
// output or the module cannot be loaded.
SinkFactory loadNetcdfOutput(std::string& why);

// Whether the file at `path`, which begins with `head`, is a netCDF file
// that plenvik wrote. The module is loaded, and the file opened, only when
// `head` begins as a netCDF-4 file (an HDF5 file) does; false in a build
// without netCDF output and when the module cannot be loaded.
bool isNetcdfFileOfPlenvik(const char* path, std::string_view head);

}  // namespace plenvik::cli
