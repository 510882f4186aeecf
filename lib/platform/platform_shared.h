// What the files of the two operating systems share, for them alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace plenvik {

// Tries new names beside `path` until `create` makes one: `create` returns
// true when it made the file and false, with `taken` set, when the name was
// taken already. `process` tells this process's names from others'.
std::optional<std::string> createWithFreshName(const char* path, std::uint64_t process,
                                               bool (*create)(const std::string& name,
                                                              bool& taken));

// The first stop signal caught, 0 before one; set from a signal handler or
// the console's control handler.
extern std::atomic<int> caughtSignal;

}  // namespace plenvik
