// The module's own standard streams and the name that prefixes its messages.
//
// The streams are opened on duplicates of the process's standard input, output
// and error when the module is loaded, are unbuffered so that every message
// reaches the process's handle at once, and are closed when the module is
// unloaded. A stream that could not be opened is null; writing to it through
// modulePrint drops the message, so the module loads and works regardless.
#pragma once

#include <cstdio>

namespace plenvik {

extern std::FILE* moduleIn;   // opened, never read
extern std::FILE* moduleOut;  // checksum mismatches
extern std::FILE* moduleErr;  // open, definition, instrument and layout errors

// The text that begins every message whose format starts with "%s: ".
extern const char* const programName;

// Formatted output to one of the module streams; does nothing on a null stream.
// The format is always a literal of the module; paths and other outside texts
// are passed as arguments, never as the format.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void modulePrint(std::FILE* stream, const char* format, ...);

}  // namespace plenvik
