#include "netcdf_output.h"

#include "plenvik/platform.h"

namespace plenvik::cli {

#if defined(PLENVIK_HAVE_NETCDF)

namespace {

// The first bytes of an HDF5 file, which a netCDF-4 file is.
constexpr std::string_view kHdf5Signature("\x89HDF\r\n\x1a\n", 8);

}  // namespace

SinkFactory loadNetcdfOutput(std::string& why) {
  std::string reason;
  void* const address =
      symbolOfModuleBesideProgram(PLENVIK_NETCDF_MODULE, "plenvik_create_netcdf_sink", reason);
  if (address == nullptr) {
    why = "cannot load the netCDF output: " + reason;
    return {};
  }
  using Create = FrameSink* (*)(const char*) noexcept;
  const auto create = reinterpret_cast<Create>(address);
  return [create](const char* path) { return std::unique_ptr<FrameSink>(create(path)); };
}

bool isNetcdfFileOfPlenvik(const char* path, std::string_view head) {
  if (!head.starts_with(kHdf5Signature)) return false;
  std::string reason;
  void* const address =
      symbolOfModuleBesideProgram(PLENVIK_NETCDF_MODULE, "plenvik_netcdf_file_is_plenviks", reason);
  if (address == nullptr) return false;
  using IsPlenviks = bool (*)(const char*) noexcept;
  return reinterpret_cast<IsPlenviks>(address)(path);
}

#else

SinkFactory loadNetcdfOutput(std::string& why) {
  why = "this build has no netCDF output (it was built without the netCDF library)";
  return {};
}

bool isNetcdfFileOfPlenvik(const char* /*path*/, std::string_view /*head*/) { return false; }

#endif

}  // namespace plenvik::cli
