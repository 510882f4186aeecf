// The numbers of delimited fields, for the outputs that keep values rather
// than text (the MAT-file, plenvik_read), which read every field of every
// frame.
#pragma once

#include <span>

#include "values/delimited_field.h"

namespace plenvik {

// Writes the value of each field, as delimitedValue gives it, to `values`
// (room for fields.size()). Where the processor has SSE4.1, a field of at
// most 16 bytes of digits with at most one point, after at most one '-', is
// read with vector instructions; every other field as delimitedValue reads
// it (values/short_decimal.h). The kernel is chosen at the first call.
void delimitedValues(std::span<const DelimitedField> fields, double* values);

}  // namespace plenvik
