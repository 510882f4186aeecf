#include "module_streams.h"

#include <initializer_list>

#include "plenvik/platform.h"

namespace plenvik {

std::FILE* moduleIn = nullptr;
std::FILE* moduleOut = nullptr;
std::FILE* moduleErr = nullptr;

namespace {

// Duplicating the descriptor keeps the process's own stream untouched when the
// module closes its copy on unload.
std::FILE* openOnDuplicate(int descriptor, const char* mode, bool unbuffered) {
  std::FILE* stream = openDuplicateStream(descriptor, mode);
  if (stream != nullptr && unbuffered) std::setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

struct ModuleStreamsLifetime {
  std::FILE* ownIn;
  std::FILE* ownOut;
  std::FILE* ownErr;

  ModuleStreamsLifetime()
      : ownIn(openOnDuplicate(0, "r", false)),
        ownOut(openOnDuplicate(1, "w", true)),
        ownErr(openOnDuplicate(2, "w", true)) {
    moduleIn = ownIn;
    moduleOut = ownOut;
    moduleErr = ownErr;
  }

  ~ModuleStreamsLifetime() {
    moduleIn = moduleOut = moduleErr = nullptr;
    for (std::FILE* stream : {ownIn, ownOut, ownErr}) {
      if (stream != nullptr) std::fclose(stream);
    }
  }

  ModuleStreamsLifetime(const ModuleStreamsLifetime&) = delete;
  ModuleStreamsLifetime& operator=(const ModuleStreamsLifetime&) = delete;
};

const ModuleStreamsLifetime streamsLifetime;

}  // namespace

}  // namespace plenvik
