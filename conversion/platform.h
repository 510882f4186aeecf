// What differs between Windows and POSIX systems, behind one interface: which
// file a name or an open stream leads to, what kind of file it is and its size.
//
// Paths are narrow strings in the process's code page (UTF-8 on POSIX systems
// and in plenvik.exe, which declares it in its manifest; the system's ANSI
// code page in a host such as MATLAB or Octave on Windows).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

namespace plenvik {

// What makes an existing file itself, whatever name reaches it: the device
// (volume) and the file's number on it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file at `path`; nothing when it does not exist or cannot
// be examined. Opens nothing for writing and changes nothing.
std::optional<FileIdentity> identityOfPath(const char* path);

// The identity of the file behind an open stream; nothing when unknown.
std::optional<FileIdentity> identityOfStream(std::FILE* stream);

// Whether `path` leads to a character device: the null device, a terminal or
// a serial line (on Windows also NUL and CON). Such a device keeps nothing
// that is written to it. False when nothing exists at `path` or it cannot be
// examined. Opens nothing for writing and changes nothing.
bool isCharacterDevice(const char* path);

// The size in bytes of the regular file at `path`; nothing when there is no
// regular file or it cannot be examined. Opens nothing for writing.
std::optional<std::uint64_t> sizeOfFile(const char* path);

}  // namespace plenvik
