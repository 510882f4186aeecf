// The typed outputs, a MAT-file or a CF-netCDF file, for programs that use
// the library. Their writers are modules of their own (plenvik-mat.so,
// plenvik-netcdf.so) that only a caller who asks for them loads, so that
// matio, netCDF-C and HDF5 cost a program that writes text or keeps columns
// in memory nothing. An installed plenvik keeps them in PREFIX/bin, beside
// the program; its CMake package names them (plenvik_MAT_MODULE,
// plenvik_NETCDF_MODULE) and so does plenvik.pc (`pkg-config
// --variable=matmodule plenvik`, `--variable=netcdfmodule`). A build without
// matio or netCDF-C has no such module.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "plenvik/frame_sink.h"

namespace plenvik {

enum class TypedFormat : std::uint8_t {
  kMat,     // a MAT-file (version 7.3), written through matio
  kNetcdf,  // a CF-netCDF file (netCDF-4), written through netCDF-C
};

// The module's file name: "plenvik-mat.so" or "plenvik-netcdf.so" ("...dll"
// on Windows).
std::string_view typedOutputModuleName(TypedFormat format);

// How messages name the file: "MAT-file" or "netCDF file".
std::string_view typedFileKind(TypedFormat format);

// A typed file is built beside `path` and renamed over it, which a device, a
// pipe or a folder can take neither: for such a path, the line (ending in
// "\n") that refuses it, "<program>: Error: Cannot write a <kind> to
// '<path>': it is not a regular file."; nothing when it may be written.
std::optional<std::string> typedOutputRefusal(TypedFormat format, const char* path);

// Creates the sink that writes the output at `path`, or nothing when it
// cannot be created: what ConversionOptions::createSink holds.
using SinkCreator = std::function<std::unique_ptr<FrameSink>(const char* path)>;

// Loads the module of `format` from `modulePath` (a path with its folder) and
// returns its creator, for ConversionOptions::createSink: convertRawFile then
// writes the typed file at its output path whole, replacing the regular file
// there only once the file is complete, or leaves none when the conversion
// fails. The module must be the one installed with this library, of the same
// version and built with the same C++ standard library, as it shares the
// library's classes; it stays loaded until the process ends. Empty, with the
// reason in `why`, when the module cannot be loaded or is not such a module.
// Never throws.
SinkCreator loadTypedOutput(TypedFormat format, const char* modulePath, std::string& why);

}  // namespace plenvik
