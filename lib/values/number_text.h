// Decimal texts of decoded values, the same bytes as C's formatted output for
// "%hhd", "%hd", "%d", "%lld", their unsigned counterparts (integers) and
// "%f" (six digits after the point, "nan", "-nan", "inf" and "-inf" for
// values that are not finite).
#pragma once

#include <cstddef>
#include <cstdint>

namespace plenvik {

// Longest text of integerText: a sign and 20 digits.
inline constexpr std::size_t kMaxIntegerText = 21;
// Longest text of fixedText: "-" and 309 integer digits, ".", six decimals.
inline constexpr std::size_t kMaxFixedText = 317;

// Writes the text into `out` (at least kMaxIntegerText bytes) and returns the
// number of bytes written.
std::size_t integerText(std::int64_t value, char* out);
// The same for an unsigned value, all 64 bits of it ("%llu").
std::size_t unsignedText(std::uint64_t value, char* out);

// Writes the text into `out` (at least kMaxFixedText bytes) and returns the
// number of bytes written.
std::size_t fixedText(double value, char* out);

}  // namespace plenvik
