// The zero test of delimited-text fields.
#pragma once

#include <string_view>

#include "char_class.h"

namespace plenvik {

// True when the number that `text` begins with reads as zero of either sign,
// and when the text begins with no number at all. The number is the longest
// prefix that C's strtod would take in the "C" locale (leading white space, a
// sign, a decimal or hexadecimal number, "inf", "infinity" or "nan"); values
// too small for a double read as zero. Independent of the process's locale.
bool isZeroNumberText(std::string_view text);

// True when `text` begins with a non-zero digit, after at most one sign: such
// a number can only read as zero through an exponent. The shortcut that
// spares most fields the zero test.
inline bool beginsWithNonZeroDigit(std::string_view text) {
  const std::size_t at = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  return at < text.size() && isNonZeroDigit(text[at]);
}

}  // namespace plenvik
