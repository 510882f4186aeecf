// The value of the number a delimited-text field begins with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plenvik {

// The powers of ten that doubles hold exactly, 10^0 to 10^15.
inline constexpr double kExactPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The number that `text` begins with, as C's strtod reads it in the "C"
// locale: leading white space, one sign, then a decimal or hexadecimal
// number, "inf", "infinity" or "nan"; `none` when the text begins with no
// number.
// A value too large for a double is an infinity of its sign, one too small is
// a zero of its sign. Independent of the process's locale.
//
// Agrees with the zero test: with `none` 0, the result is zero (of either
// sign) exactly when isZeroNumberText(text) is true.
double leadingNumber(std::string_view text, double none = 0.0);

// leadingNumber for the common case, inline for the outputs that read every
// field: a text of at most 15 digits with at most one point, after at most
// one '-', with no exponent and no hexadecimal prefix, where the digits and the power of ten
// are exact doubles and one division rounds as a full conversion does.
// Returns false, leaving `value` alone, for every other text.
inline bool readPlainDecimal(std::string_view text, double& value) {
  constexpr std::size_t kMaxExactDigits = 15;  // below 2^53
  const char* cursor = text.data();
  const char* const end = cursor + text.size();
  const bool negative = cursor != end && *cursor == '-';
  cursor += negative ? 1 : 0;
  std::uint64_t digits = 0;
  const char* const digitsStart = cursor;
  while (cursor != end && static_cast<unsigned char>(*cursor - '0') < 10) {
    digits = digits * 10 + static_cast<unsigned char>(*cursor - '0');
    ++cursor;
  }
  std::size_t count = static_cast<std::size_t>(cursor - digitsStart);
  std::size_t fractionDigits = 0;
  if (cursor != end && *cursor == '.') {
    const char* const fractionStart = ++cursor;
    while (cursor != end && static_cast<unsigned char>(*cursor - '0') < 10) {
      digits = digits * 10 + static_cast<unsigned char>(*cursor - '0');
      ++cursor;
    }
    fractionDigits = static_cast<std::size_t>(cursor - fractionStart);
    count += fractionDigits;
  }
  if (count == 0 || count > kMaxExactDigits) return false;
  if (cursor != end && (*cursor == 'e' || *cursor == 'E' || *cursor == 'x' || *cursor == 'X')) {
    return false;
  }
  const double magnitude = static_cast<double>(digits) / kExactPowersOfTen[fractionDigits];
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace plenvik
