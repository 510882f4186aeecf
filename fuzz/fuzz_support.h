// Helpers shared by the fuzz targets.
#pragma once

#include <string>
#include <string_view>

namespace plenvik::fuzz {

// A directory private to this process, on a memory file system where there
// is one, created on first use and removed when the process exits.
const std::string& scratchDirectory();

// Creates or replaces the file at `path` with exactly `bytes`; aborts when it
// cannot, since a fuzz run on a broken scratch directory proves nothing.
void writeBytes(const std::string& path, std::string_view bytes);

// The whole content of the file at `path`; aborts when it cannot be read.
std::string readBytes(const std::string& path);

// Stops the run with a message on standard error; libFuzzer then keeps the
// input that caused it.
[[noreturn]] void fail(const char* what);

}  // namespace plenvik::fuzz
