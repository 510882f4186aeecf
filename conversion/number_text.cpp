#include "number_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace plenvik {

std::size_t integerText(std::int64_t value, char* out) {
  return static_cast<std::size_t>(
      std::to_chars(out, out + kMaxIntegerText, value).ptr - out);
}

namespace {

constexpr std::uint64_t kMicro = 1000000;

// Exact "%f" of a finite double whose value times 10^6 rounds to an integer
// below 2^64: value = mantissa * 2^exponent, so value * 10^6 is an exact
// integer product shifted right, rounded half to even as printf rounds.
// Returns false for values this does not cover.
bool fixedTextExact(double value, char* out, std::size_t& length) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biasedExponent = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent;
  if (biasedExponent == 0) {
    exponent = -1074;  // subnormal
  } else {
    mantissa |= std::uint64_t{1} << 52;
    exponent = biasedExponent - 1075;
  }
  std::uint64_t scaled;  // value * 10^6, rounded
  const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * kMicro;
  if (exponent >= 0) {
    if (exponent > 10) return false;
    const unsigned __int128 shifted = product << exponent;
    if (shifted >> 64) return false;
    scaled = static_cast<std::uint64_t>(shifted);
  } else if (exponent <= -128) {
    scaled = 0;  // far below half a millionth
  } else {
    const int shift = -exponent;
    const unsigned __int128 quotient = product >> shift;
    if (quotient >> 64) return false;
    const unsigned __int128 remainder = product - (quotient << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    scaled = static_cast<std::uint64_t>(quotient);
    if (remainder > half || (remainder == half && (scaled & 1) != 0)) ++scaled;
  }
  char* cursor = out;
  if (bits >> 63) *cursor++ = '-';
  cursor = std::to_chars(cursor, cursor + kMaxIntegerText, scaled / kMicro).ptr;
  *cursor++ = '.';
  std::uint64_t fraction = scaled % kMicro;
  for (int digit = 5; digit >= 0; --digit) {
    cursor[digit] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  length = static_cast<std::size_t>(cursor + 6 - out);
  return true;
}

}  // namespace

std::size_t fixedText(double value, char* out) {
  std::size_t length = 0;
  if (std::isfinite(value) && fixedTextExact(value, out, length)) return length;
  if (!std::isfinite(value)) {
    // to_chars spells these differently across libraries; C's printf is the
    // reference.
    const char* text = std::isnan(value) ? "nan" : "inf";
    std::size_t length = 0;
    if (std::signbit(value)) out[length++] = '-';
    std::memcpy(out + length, text, 3);
    return length + 3;
  }
  return static_cast<std::size_t>(
      std::to_chars(out, out + kMaxFixedText, value, std::chars_format::fixed, 6)
          .ptr -
      out);
}

}  // namespace plenvik
