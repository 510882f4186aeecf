// The value of the number a delimited-text field begins with.
#pragma once

#include <string_view>

namespace plenvik {

// The number that `text` begins with, as C's strtod reads it in the "C"
// locale: leading white space, one sign, then a decimal or hexadecimal
// number, "inf", "infinity" or "nan"; 0 when the text begins with no number.
// A value too large for a double is an infinity of its sign, one too small is
// a zero of its sign. Independent of the process's locale.
//
// Agrees with the zero test: the result is zero (of either sign) exactly when
// isZeroNumberText(text) is true.
double leadingNumber(std::string_view text);

}  // namespace plenvik
