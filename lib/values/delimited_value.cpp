#include "values/delimited_value.h"

#include "values/leading_number.h"

namespace plenvik {

double delimitedValue(const DelimitedField& field) {
  if (field.readsAsZero) return 0.0;
  double value;
  return readPlainDecimal(field.text, value) ? value : leadingNumber(field.text);
}

}  // namespace plenvik
