/*
 * Loads the module that writes a typed format and wraps its exported function as a SinkCreator.
 * The format selects the module's file name, the function's name and the words used in messages.
 * When loading fails, the creator is empty and `why` holds the reason.
 */
#include "plenvik/typed_output.h"

#include <new>
#include <string>

#include "plenvik/platform.h"
#include "plenvik/replacement_file.h"
#include "plenvik/reporter.h"

namespace plenvik {

namespace {

// What each module exports (see mat_sink_module.cpp, netcdf_sink_module.cpp).
const char* creatorSymbol(TypedFormat format) {
  return format == TypedFormat::kMat ? "plenvik_create_mat_sink" : "plenvik_create_netcdf_sink";
}

}  // namespace

std::string_view typedOutputModuleName(TypedFormat format) {
  // Static, because the caller gets a view that has to outlive the call.
  static const std::string mat = "plenvik-mat" + std::string(moduleFileSuffix());
  static const std::string netcdf = "plenvik-netcdf" + std::string(moduleFileSuffix());
  return format == TypedFormat::kMat ? mat : netcdf;
}

std::string_view typedFileKind(TypedFormat format) {
  return format == TypedFormat::kMat ? "MAT-file" : "netCDF file";
}

std::optional<std::string> typedOutputRefusal(TypedFormat format, const char* path) {
  // Nothing to refuse: an empty result means that the path can be replaced.
  if (ReplacementFile::canReplace(path)) return std::nullopt;
  return std::string(programName) + ": Error: Cannot write a " +
         std::string(typedFileKind(format)) + " to '" + path + "': it is not a regular file.\n";
}

SinkCreator loadTypedOutput(TypedFormat format, const char* modulePath, std::string& why) {
  try {
    if (modulePath == nullptr || *modulePath == '\0') {
      why = "no module path was given";
      return {};
    }
    std::string reason;
    void* const address = symbolOfModule(modulePath, creatorSymbol(format), reason);
    if (address == nullptr) {
      why = reason;
      return {};
    }
    using Create = FrameSink* (*)(const char*) noexcept;
    // The symbol is a bare address, so the module has to export a function of exactly this
    // signature.
    const auto create = reinterpret_cast<Create>(address);
    // The returned unique_ptr takes ownership of the module's sink; a null from the module becomes
    // an empty pointer.
    return [create](const char* path) { return std::unique_ptr<FrameSink>(create(path)); };
  } catch (const std::bad_alloc&) {
    why = "out of memory";
    return {};
  }
}

}  // namespace plenvik
