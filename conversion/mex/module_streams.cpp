/*
 * Gives the module its own three standard streams, opened on duplicates of descriptors 0, 1 and 2.
 * A single static object opens them and publishes them through the global pointers when it is
 * constructed, then clears the pointers and closes the streams when it is destroyed. A stream that
 * could not be opened stays null.
 */
#include "module_streams.h"

#include <initializer_list>

#if defined(_WIN32)
#include <io.h>
#define PLENVIK_DUP _dup
#define PLENVIK_FDOPEN _fdopen
#define PLENVIK_CLOSE _close
#else
#include <unistd.h>
#define PLENVIK_DUP dup
#define PLENVIK_FDOPEN fdopen
#define PLENVIK_CLOSE close
#endif

namespace plenvik {

std::FILE* moduleIn = nullptr;
std::FILE* moduleOut = nullptr;
std::FILE* moduleErr = nullptr;

namespace {

// Duplicating the descriptor keeps the process's own stream untouched when the
// module closes its copy on unload.
std::FILE* openOnDuplicate(int descriptor, const char* mode, bool unbuffered) {
  const int duplicate = PLENVIK_DUP(descriptor);
  if (duplicate < 0) return nullptr;
  std::FILE* stream = PLENVIK_FDOPEN(duplicate, mode);
  if (stream == nullptr) {
    // Without a stream nothing else would close the duplicate.
    PLENVIK_CLOSE(duplicate);
    return nullptr;
  }
  if (unbuffered) std::setvbuf(stream, nullptr, _IONBF, 0);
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
    // Cleared before closing, so that the globals never point to a closed stream.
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
