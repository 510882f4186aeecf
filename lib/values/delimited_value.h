// The number a delimited field gives the typed outputs.
#pragma once

#include "delimited/delimited_frames.h"

namespace plenvik {

// The double that the field's text begins with (leadingNumber), 0 where the
// zero test says zero, as the text's "0.0".
double delimitedValue(const DelimitedField& field);

}  // namespace plenvik
