// The zero test of delimited-text fields.
#pragma once

#include <string_view>

namespace plenvik {

// True when the number that `text` begins with reads as zero of either sign,
// and when the text begins with no number at all. The number is the longest
// prefix that C's strtod would take in the "C" locale (leading white space, a
// sign, a decimal or hexadecimal number, "inf", "infinity" or "nan"); values
// too small for a double read as zero. Independent of the process's locale.
bool isZeroNumberText(std::string_view text);

}  // namespace plenvik
