#include "values/delimited_value.h"

#include <cmath>
#include <limits>

#include "values/leading_number.h"

namespace plenvik {

double delimitedValue(const DelimitedField& field) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  if (field.readsAsZero) {
    // A zero of either sign is the text's "0.0"; a text without a number is
    // missing, never a zero.
    return std::isnan(leadingNumber(field.text, kNone)) ? kNone : 0.0;
  }
  double value;
  return readPlainDecimal(field.text, value) ? value : leadingNumber(field.text, kNone);
}

}  // namespace plenvik
