// The netCDF output of the command line, loaded only for --format=netcdf.
#pragma once

#include <string>

#include "sink_factory.h"

namespace plenvik::cli {

// Loads the module that writes netCDF files (it lies beside the program) and
// returns its sink factory; the module stays loaded until the process ends.
// Returns an empty factory and sets `why` when this build has no netCDF
// output or the module cannot be loaded.
SinkFactory loadNetcdfOutput(std::string& why);

}  // namespace plenvik::cli
