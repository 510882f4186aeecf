// The byte sum that a binary frame's checksum byte completes.
#pragma once

#include <cstddef>

namespace plenvik {

// The sum of the `length` bytes at `bytes`, as unsigned values, modulo 256.
// Exact for every length and content; reads only [bytes, bytes + length).
unsigned byteSum(const char* bytes, std::size_t length);

}  // namespace plenvik
