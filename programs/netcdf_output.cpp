/*
 * Wraps the creation function found in the netCDF module as a sink factory; a build without the
 * library compiles the variant that just explains itself.
 */
#include "netcdf_output.h"

#include "plenvik/platform.h"

namespace plenvik::cli {

#if defined(PLENVIK_HAVE_NETCDF)

SinkFactory loadNetcdfOutput(std::string& why) {
  std::string reason;
  void* const address =
      symbolOfModuleBesideProgram(PLENVIK_NETCDF_MODULE, "plenvik_create_netcdf_sink", reason);
  if (address == nullptr) {
    why = "cannot load the netCDF output: " + reason;
    return {};
  }
  using Create = FrameSink* (*)(const char*) noexcept;
  // The symbol arrives as an untyped address, so `Create` must match the signature that the module
  // exports.
  const auto create = reinterpret_cast<Create>(address);
  return [create](const char* path) { return std::unique_ptr<FrameSink>(create(path)); };
}

#else

SinkFactory loadNetcdfOutput(std::string& why) {
  why = "this build has no netCDF output (it was built without the netCDF library)";
  return {};
}

#endif

}  // namespace plenvik::cli
