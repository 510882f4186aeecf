#include "module_streams.h"

#include <initializer_list>

#include "plenvik/platform.h"

namespace plenvik {

std::FILE* moduleOut = nullptr;
std::FILE* moduleErr = nullptr;

namespace {

// Unbuffered, so that every message reaches the process's handle at once.
// Duplicating the descriptor keeps the process's own stream untouched when the
// module closes its copy on unload.
std::FILE* openOnDuplicate(int descriptor, const char* mode) {
  std::FILE* stream = openDuplicateStream(descriptor, mode);
  if (stream != nullptr) std::setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

struct ModuleStreamsLifetime {
  std::FILE* ownOut;
  std::FILE* ownErr;

  ModuleStreamsLifetime() : ownOut(openOnDuplicate(1, "w")), ownErr(openOnDuplicate(2, "w")) {
    moduleOut = ownOut;
    moduleErr = ownErr;
  }

  ~ModuleStreamsLifetime() {
    moduleOut = moduleErr = nullptr;
    for (std::FILE* stream : {ownOut, ownErr}) {
      if (stream != nullptr) std::fclose(stream);
    }
  }

  ModuleStreamsLifetime(const ModuleStreamsLifetime&) = delete;
  ModuleStreamsLifetime& operator=(const ModuleStreamsLifetime&) = delete;
};

const ModuleStreamsLifetime streamsLifetime;

}  // namespace

}  // namespace plenvik
