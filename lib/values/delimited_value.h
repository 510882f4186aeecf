// The number a delimited field gives the typed outputs.
#pragma once

#include "values/delimited_field.h"

namespace plenvik {

// The double that the field's text begins with (leadingNumber); NaN where it
// begins with no number (empty, "N", "abc", ".", "*4B"): a missing value,
// never a false 0. A field the zero test calls zero that does begin with a
// number is +0, as the text's "0.0".
double delimitedValue(const DelimitedField& field);

}  // namespace plenvik
