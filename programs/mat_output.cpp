/*
 * Turns a function looked up by name in a separate module into a sink factory, or reports through
 * `why` that there is none.
 */
#include "mat_output.h"

#include "plenvik/platform.h"

namespace plenvik::cli {

#if defined(PLENVIK_HAVE_MAT)

SinkFactory loadMatOutput(std::string& why) {
  std::string reason;
  void* const address =
      symbolOfModuleBesideProgram(PLENVIK_MAT_MODULE, "plenvik_create_mat_sink", reason);
  if (address == nullptr) {
    why = "cannot load the MAT-file output: " + reason;
    return {};
  }
  using Create = FrameSink* (*)(const char*) noexcept;
  const auto create = reinterpret_cast<Create>(address);
  // The lambda keeps its own copy of the function's address, and each sink it creates is owned by
  // the returned unique_ptr.
  return [create](const char* path) { return std::unique_ptr<FrameSink>(create(path)); };
}

#else

SinkFactory loadMatOutput(std::string& why) {
  why = "this build has no MAT-file output (it was built without the matio library)";
  return {};
}

#endif

}  // namespace plenvik::cli
