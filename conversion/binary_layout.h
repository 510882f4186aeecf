// The fixed layout of a binary instrument's frame, derived from its table.
#pragma once

#include <cstdint>
#include <string_view>

#include "field_table.h"

namespace plenvik {

// Type codes of binary fields; kNotDecoded fields print as "0.0 ".
enum TypeCode : std::int32_t {
  kNotDecoded = 0,
  kSigned16 = 1,
  kUnsigned16 = 2,
  kSigned32 = 3,
  kUnsigned32 = 4,
  kFloat32 = 5,
  kFloat64 = 6,
};

// Reads a size token as atoi does (leading white space, a sign, digits up to
// the first non-digit; 0 when there is no number), saturating at the limits of
// a 32-bit integer instead of overflowing.
std::int32_t readSizeToken(std::string_view token);

// Walks records 1 to count in order and sets each record's size, typeCode and
// printFormat; returns the frame length, the sum of all sizes. Returns 0 when
// the sizes add up to 0 (no message), and 0 with one "Error: " message on
// moduleErr when a record is refused: a size marked "V" (variable), a negative
// size, a frame length beyond 2147483647 bytes, or a text encoding (first
// character not "B") on a record not named "INSTRUMENT". Records from the
// refused one on are left incomplete.
std::int32_t prepareBinaryLayout(FieldTable& table);

}  // namespace plenvik
