// What the launcher's process ends with, so that no failure passes for
// success where the parent sees only part of the status.
#pragma once

#include <cstdio>

// The exit status for a run whose status is `status`: `status` itself,
// unless it is not 0 but its parent would see 0 (on POSIX systems only the
// low 8 bits of an exit status reach the parent, so 256, 512 or -256 would
// read as success there): kHiddenFailureStatus then.
inline constexpr int kHiddenFailureStatus = 1;
int exitStatusFor(int status);

// Writes out what `stream` still holds and tells whether everything ever
// written to it reached its file: false after any failed write (a full disk,
// /dev/full, a closed descriptor), as coreutils check standard output at exit.
bool flushedWhole(std::FILE* stream);
