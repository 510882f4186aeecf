#include "values/number_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace plenvik {

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int decimalDigits(std::uint64_t value) {
  int digits = 1;
  for (;;) {
    if (value < 10) return digits;
    if (value < 100) return digits + 1;
    if (value < 1000) return digits + 2;
    if (value < 10000) return digits + 3;
    value /= 10000;
    digits += 4;
  }
}

// The decimal digits of `value`, two at a time from the end; returns the end.
// 32-bit arithmetic where it suffices: most values are small.
template <typename Unsigned>
char* writeDigits(Unsigned value, char* out) {
  char* const end = out + decimalDigits(value);
  char* cursor = end;
  while (value >= 100) {
    const auto pair = static_cast<std::size_t>(value % 100) * 2;
    value /= 100;
    *--cursor = kDigitPairs[pair + 1];
    *--cursor = kDigitPairs[pair];
  }
  if (value >= 10) {
    const auto pair = static_cast<std::size_t>(value) * 2;
    *--cursor = kDigitPairs[pair + 1];
    *--cursor = kDigitPairs[pair];
  } else {
    *--cursor = static_cast<char>('0' + value);
  }
  return end;
}

char* writeUnsigned(std::uint64_t value, char* out) {
  return value <= UINT32_MAX ? writeDigits(static_cast<std::uint32_t>(value), out)
                             : writeDigits(value, out);
}

}  // namespace

std::size_t integerText(std::int64_t value, char* out) {
  char* cursor = out;
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    *cursor++ = '-';
    magnitude = 0 - magnitude;
  }
  return static_cast<std::size_t>(writeUnsigned(magnitude, cursor) - out);
}

std::size_t unsignedText(std::uint64_t value, char* out) {
  return static_cast<std::size_t>(writeUnsigned(value, out) - out);
}

namespace {

constexpr std::uint64_t kMicro = 1000000;

// Exact "%f" of a finite double whose value times 10^6 rounds to an integer
// below 2^64: value = mantissa * 2^exponent, so value * 10^6 is an exact
// integer product shifted right, rounded half to even as printf rounds.
// Returns false for values this does not cover.
#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 Unsigned128;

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
  const Unsigned128 product = static_cast<Unsigned128>(mantissa) * kMicro;
  if (exponent >= 0) {
    if (exponent > 10) return false;
    const Unsigned128 shifted = product << exponent;
    if (shifted >> 64) return false;
    scaled = static_cast<std::uint64_t>(shifted);
  } else if (exponent <= -128) {
    scaled = 0;  // far below half a millionth
  } else {
    const int shift = -exponent;
    const Unsigned128 quotient = product >> shift;
    if (quotient >> 64) return false;
    const Unsigned128 remainder = product - (quotient << shift);
    const Unsigned128 half = static_cast<Unsigned128>(1) << (shift - 1);
    scaled = static_cast<std::uint64_t>(quotient);
    if (remainder > half || (remainder == half && (scaled & 1) != 0)) ++scaled;
  }
  char* cursor = out;
  if (bits >> 63) *cursor++ = '-';
  cursor = writeUnsigned(scaled / kMicro, cursor);
  *cursor++ = '.';
  const auto fraction = static_cast<std::size_t>(scaled % kMicro);
  for (const std::size_t pair : {fraction / 10000, fraction / 100 % 100, fraction % 100}) {
    *cursor++ = kDigitPairs[pair * 2];
    *cursor++ = kDigitPairs[pair * 2 + 1];
  }
  length = static_cast<std::size_t>(cursor - out);
  return true;
}
#else
// Without 128-bit integers every value takes the general path.
bool fixedTextExact(double, char*, std::size_t&) { return false; }
#endif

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
      std::to_chars(out, out + kMaxFixedText, value, std::chars_format::fixed, 6).ptr - out);
}

}  // namespace plenvik
