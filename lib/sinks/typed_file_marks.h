// How a MAT-file or netCDF file shows that plenvik wrote it, by marks outside
// its HDF5 data: a program that saves a copy of the data (MATLAB's or
// Octave's save, xarray, netCDF4-python, h5netcdf, nccopy) writes a file of
// its own without them, and a user's file of the same format carries another
// program's words. A copy of the file's bytes keeps them, as it is still
// plenvik's file.
//  - A MAT-file begins with a user block of 512 bytes, whose header text, as
//    the format has it, names the writer: plenvik.
//  - A netCDF file ends with a line after its HDF5 data that names plenvik
//    and the size of those data. Readers look at the start of a netCDF file
//    (xarray tells the format by it) and HDF5 ignores bytes after its data;
//    a program that changes the file in place writes over the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plenvik {

// The size of a MAT-file's user block, where its HDF5 data begin.
inline constexpr std::size_t kUserBlockSize = 512;

// The text that a MAT-file's 116-byte header holds (the header's start is
// fixed by the format: "MATLAB 7.3 MAT-file").
inline constexpr std::string_view kMatFileHeaderText =
    "MATLAB 7.3 MAT-file, Created by: plenvik, the instrument-log converter. "
    "HDF5 schema 1.00 .";

// The line that plenvik puts after a netCDF file's `dataSize` bytes of HDF5
// data; at most kMaxNetcdfTrailerSize bytes.
std::string netcdfTrailer(std::uint64_t dataSize);
inline constexpr std::size_t kMaxNetcdfTrailerSize = 96;

// Whether a file of `size` bytes that begins with `head` (at least its first
// 520 bytes) is a MAT-file that plenvik wrote: the header text names plenvik
// and the HDF5 signature follows the user block.
bool isMatFileOfPlenvik(std::string_view head);

// Whether a file of `size` bytes that begins with `head` and ends with
// `tail` (at least kMaxNetcdfTrailerSize bytes of each, or the whole file) is
// a netCDF file that plenvik wrote: an HDF5 file whose last line is
// plenvik's trailer, naming the size of the bytes before it.
bool isNetcdfFileOfPlenvik(std::string_view head, std::string_view tail, std::uint64_t size);

}  // namespace plenvik
