// Telling whether two names lead to the same file.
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

}  // namespace plenvik
