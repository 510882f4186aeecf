// Reading short plain decimals 16 bytes at a time, for the outputs that keep
// values rather than text and so read every field of every frame.
#pragma once

#include <cstddef>
#include <span>

#include "values/delimited_field.h"

namespace plenvik {

// One instruction set's kernels.
struct ShortDecimalKernels {
  // readPlainDecimal's value, and true, for a whole text of '-'? and then 1
  // to 15 digits with at most one point in at most 16 bytes; false, leaving
  // `value` alone, for every other text. Reads only the `size` bytes at
  // `text`.
  bool (*read)(const char* text, std::size_t size, double& value);
  // Each field's value as delimitedValue gives it (room for fields.size()
  // values), the texts that `read` takes read by it.
  void (*fieldValues)(std::span<const DelimitedField> fields, double* values);
};

// The vector kernels where both this build and the running processor have
// them, else null. The processor is asked once, at the first call.
const ShortDecimalKernels* shortDecimalKernels();

// The SSE4.1 kernels as built, whatever the processor: null where the build
// has none. Only shortDecimalKernels, which asks the processor first, hands
// them out.
const ShortDecimalKernels* sse41ShortDecimalKernels();

}  // namespace plenvik
