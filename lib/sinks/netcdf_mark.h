// The mark by which a netCDF file shows that plenvik wrote it, whole: the
// global attribute `plenvik_complete`, the integer 1. The netCDF sink puts it
// last, just before it closes the file; the command line overwrites a netCDF
// file at OUTPUT only when the mark is there, as it would overwrite a column
// text or a MAT-file, and never another program's data.
#pragma once

#include "sinks/netcdf_file.h"

namespace plenvik {

inline constexpr const char* kNetcdfCompleteAttribute = "plenvik_complete";

// Puts the mark on `file`; false, with the reason in file.error(), when it
// cannot.
bool markNetcdfComplete(NetcdfFile& file);

// Whether the file at `path` is a netCDF file that carries the mark: false
// for anything else, and for a file that cannot be opened. Only reads it.
bool hasNetcdfCompleteMark(const char* path);

}  // namespace plenvik
