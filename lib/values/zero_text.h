// The zero test of delimited-text fields.
#pragma once

#include <string_view>

#include "values/char_class.h"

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
  if (text.size() < 2) return text.size() == 1 && isNonZeroDigit(text[0]);
  // Signs and digits come in no order a branch could learn: pick the byte
  // after a sign without one.
  const bool hasSign = text[0] == '+' || text[0] == '-';
  return isNonZeroDigit(text[hasSign ? 1 : 0]);
}

}  // namespace plenvik
