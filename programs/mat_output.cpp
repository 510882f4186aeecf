#include "mat_output.h"

#if defined(PLENVIK_HAVE_MAT) && !defined(_WIN32)
#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#endif

namespace plenvik::cli {

#if defined(PLENVIK_HAVE_MAT) && !defined(_WIN32)

SinkFactory loadMatOutput(std::string& why) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    why = "cannot find the program's folder: " + error.message();
    return {};
  }
  const std::string module = (program.parent_path() / PLENVIK_MAT_MODULE).string();
  void* const handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    why = "cannot load the MAT-file output: " + std::string(reason != nullptr ? reason : module);
    return {};
  }
  using Create = FrameSink* (*)(const char*) noexcept;
  const auto create = reinterpret_cast<Create>(dlsym(handle, "plenvik_create_mat_sink"));
  if (create == nullptr) {
    why = "'" + module + "' is no MAT-file output";
    return {};
  }
  return [create](const char* path) { return std::unique_ptr<FrameSink>(create(path)); };
}

#else

SinkFactory loadMatOutput(std::string& why) {
  why = "this build has no MAT-file output (it was built without the matio library)";
  return {};
}

#endif

}  // namespace plenvik::cli
