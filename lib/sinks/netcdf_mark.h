// The marks of plenvik's netCDF file. The global attribute
// `plenvik_complete` (kNetcdfCompleteAttribute, the last of
// netcdfGlobalAttributes) tells a reader that the conversion ended whole.
// The line after the HDF5 data (typed_file_marks.h) tells the overwrite
// guard that plenvik wrote the file: a program that saves a copy keeps the
// attribute but not the line.
#pragma once

#include <string>

#include "sinks/netcdf_description.h"

namespace plenvik {

// Appends plenvik's trailer to the closed netCDF file at `path`. False when
// that fails.
bool putNetcdfTrailer(const std::string& path);

}  // namespace plenvik
