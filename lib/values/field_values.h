// The numbers of delimited fields, for the outputs that keep values rather
// than text (the MAT-file, plenvik_read), which read every field of every
// frame.
#pragma once

#include <span>
#include <string_view>

#include "delimited/delimited_frames.h"

namespace plenvik {

// Writes the value of each field, as delimitedValue gives it, to `values`
// (room for fields.size()). Where the processor has SSE4.1, a field of at
// most 16 bytes of digits with at most one point, after at most one '-', is
// read with vector instructions; every other field as delimitedValue reads
// it.
void delimitedValues(std::span<const DelimitedField> fields, double* values);

// The vector reading alone, for tests: true, with readPlainDecimal's value,
// for a text that it takes; false, leaving `value` alone, for every other
// text and wherever it does not run.
bool readShortDecimal(std::string_view text, double& value);

// Whether delimitedValues reads with vector instructions on this processor.
bool shortDecimalsInVectors();

}  // namespace plenvik
