// How a MAT-file or netCDF file shows that plenvik wrote it. Both are HDF5
// files that begin with a user block of 512 bytes, HDF5's room for the
// writer's own text, and plenvik's text there names it. The mark lies
// outside the HDF5 data: a program that saves a copy of the data (MATLAB's
// or Octave's save, xarray, netCDF4-python, h5netcdf, nccopy) writes a user
// block of its own or none, and a user's file of the same format carries
// another program's text. A copy of the file's bytes keeps it, as it is
// still plenvik's file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plenvik {

// The size of the user block, and where the HDF5 data begin.
inline constexpr std::size_t kUserBlockSize = 512;

// The text that a MAT-file's 116-byte header holds (the header's start is
// fixed by the format: "MATLAB 7.3 MAT-file").
inline constexpr std::string_view kMatFileHeaderText =
    "MATLAB 7.3 MAT-file, Created by: plenvik, the instrument-log converter. "
    "HDF5 schema 1.00 .";

// The user block that plenvik puts before a netCDF file's HDF5 data: a line
// of text, then zero bytes.
std::string netcdfUserBlock();

// Whether a file that begins with `head` is a MAT-file or a netCDF file that
// plenvik wrote: its user block begins with plenvik's text and is followed by
// the HDF5 signature. `head` holds at least the file's first 520 bytes.
bool isMatFileOfPlenvik(std::string_view head);
bool isNetcdfFileOfPlenvik(std::string_view head);

}  // namespace plenvik
