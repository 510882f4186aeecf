#include "values/zero_text.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace plenvik {

namespace {

// Decimal exponents far from the edge of the double range decide zero-ness
// without a full conversion.
constexpr std::int64_t kSafelyNonZeroExponent = -300;
constexpr std::int64_t kExponentCap = 100000;

// The full conversion, for notations and magnitudes that the fast path leaves
// open. `text` has its white space and sign already removed. A value out of
// range is an overflow to infinity or an underflow to zero; `tinyWhenOutOfRange`
// says which, from what the caller knows of the magnitude.
bool convertsToZero(std::string_view text, std::chars_format format, bool tinyWhenOutOfRange) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, format);
  if (end == text.data()) return true;  // no number: reads as 0
  if (error == std::errc::result_out_of_range) return tinyWhenOutOfRange;
  return value == 0.0;
}

// Whether a hexadecimal number's binary exponent is negative: the only way
// such a number leaves the range downwards.
bool hasNegativeBinaryExponent(std::string_view text) {
  const std::size_t marker = text.find_first_of("pP");
  return marker != std::string_view::npos && marker + 1 < text.size() && text[marker + 1] == '-';
}

}  // namespace

bool isZeroNumberText(std::string_view text) {
  // Most fields begin with a non-zero digit and have no exponent: not zero.
  if (beginsWithNonZeroDigit(text)) {
    std::size_t at = text[0] == '+' || text[0] == '-' ? 1 : 0;
    while (++at < text.size() && (isDigit(text[at]) || text[at] == '.')) {
    }
    if (at == text.size() || (text[at] != 'e' && text[at] != 'E')) return false;
  }
  bool negative = false;  // either sign of zero is zero
  text.remove_prefix(skipSpaceAndSign(text, negative));

  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    // "0x" followed by no hexadecimal number reads as the "0" before it.
    const char next = text.size() > 2 ? text[2] : '\0';
    const bool hexStart = isDigit(next) || next == '.' || (next >= 'a' && next <= 'f') ||
                          (next >= 'A' && next <= 'F');
    return !hexStart ||
           convertsToZero(text.substr(2), std::chars_format::hex, hasNegativeBinaryExponent(text));
  }

  std::size_t position = 0;
  std::size_t digits = 0;
  std::size_t fractionDigits = 0;
  bool afterPoint = false;
  bool nonZeroDigit = false;
  // The decimal exponent of the first non-zero digit, before the exponent
  // part: the value lies within a factor of ten above it. Every digit before
  // the point counts, or a long mantissa with a negative exponent (689
  // digits, "e-336") would read as tiny where it overflows.
  std::int64_t leadingExponent = 0;
  for (; position < text.size(); ++position) {
    const char c = text[position];
    if (isDigit(c)) {
      ++digits;
      if (afterPoint) ++fractionDigits;
      if (c != '0' && !nonZeroDigit) {
        nonZeroDigit = true;
        leadingExponent = afterPoint ? -static_cast<std::int64_t>(fractionDigits) : 0;
      } else if (nonZeroDigit && !afterPoint) {
        ++leadingExponent;
      }
    } else if (c == '.' && !afterPoint) {
      afterPoint = true;
    } else {
      break;
    }
  }
  if (digits == 0) {
    // Only "inf", "infinity" and "nan" remain as numbers; anything else is no
    // number and reads as 0.
    const char first = text.empty() ? '\0' : text.front();
    const bool mayBeWord = first == 'i' || first == 'I' || first == 'n' || first == 'N';
    return !mayBeWord || convertsToZero(text, std::chars_format::general, false);
  }
  if (!nonZeroDigit) return true;

  std::int64_t exponent = 0;
  if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
    std::size_t next = position + 1;
    bool negative = false;
    if (next < text.size() && (text[next] == '+' || text[next] == '-')) {
      negative = text[next] == '-';
      ++next;
    }
    if (next < text.size() && isDigit(text[next])) {
      for (; next < text.size() && isDigit(text[next]); ++next) {
        if (exponent < kExponentCap) exponent = exponent * 10 + (text[next] - '0');
      }
      if (negative) exponent = -exponent;
    }
  }
  const std::int64_t magnitude = leadingExponent + exponent;
  if (magnitude > kSafelyNonZeroExponent) return false;
  return convertsToZero(text, std::chars_format::general, magnitude < 0);
}

}  // namespace plenvik
