// The MEX module's own standard streams.
//
// The streams are opened on duplicates of the process's standard output and
// error when the module is loaded (nothing reads standard input), are
// unbuffered so that every message reaches the process's handle at once, and
// are closed when the module is unloaded. A stream that could not be opened
// is null, and the gateway's reporter drops what would go there, so the
// module loads and works regardless. The gateway's conversions report through
// these streams.
#pragma once

#include <cstdio>

namespace plenvik {

extern std::FILE* moduleOut;  // checksum mismatches
extern std::FILE* moduleErr;  // open, definition, instrument and layout errors

}  // namespace plenvik
