#include "values/leading_number.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "values/char_class.h"
#include "values/zero_text.h"

namespace plenvik {

namespace {

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

double leadingNumber(std::string_view text, double none) {
  const std::string_view whole = text;
  bool negative = false;
  text.remove_prefix(skipSpaceAndSign(text, negative));
  // from_chars takes a sign of its own; a second sign is no number for strtod.
  if (text.empty() || text[0] == '+' || text[0] == '-') return none;

  if (double plain; readPlainDecimal(text, plain)) return negative ? -plain : plain;

  std::chars_format format = std::chars_format::general;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    // "0x" followed by no hexadecimal number reads as the "0" before it.
    const char next = text.size() > 2 ? text[2] : '\0';
    if (!isHexDigit(next) && next != '.') return negative ? -0.0 : 0.0;
    text.remove_prefix(2);
    format = std::chars_format::hex;
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, format);
  if (end == text.data()) return none;
  if (error == std::errc::result_out_of_range) {
    // Out of range is an underflow to zero or an overflow to infinity; the
    // zero test already tells which, and so the two can never disagree.
    value = isZeroNumberText(whole) ? 0.0 : std::numeric_limits<double>::infinity();
  }
  return negative ? -value : value;
}

}  // namespace plenvik
