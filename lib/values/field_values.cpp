/*
 * Turns a run of delimited fields into doubles through one kernel: the fieldValues of the
 * short-decimal kernels where shortDecimalKernels returns any, otherwise a plain loop over
 * delimitedValue.
 */
#include "values/field_values.h"

#include "values/delimited_value.h"
#include "values/short_decimal.h"

namespace plenvik {

namespace {

void plainValues(std::span<const DelimitedField> fields, double* values) {
  for (std::size_t i = 0; i < fields.size(); ++i) values[i] = delimitedValue(fields[i]);
}

using FieldValuesKernel = void (*)(std::span<const DelimitedField>, double*);

}  // namespace

void delimitedValues(std::span<const DelimitedField> fields, double* values) {
  // A function-local static is initialised once even if several threads arrive together; later
  // calls only go through the pointer.
  static const FieldValuesKernel kernel = [] {
    const ShortDecimalKernels* const vector = shortDecimalKernels();
    return vector != nullptr ? vector->fieldValues : plainValues;
  }();
  kernel(fields, values);
}

}  // namespace plenvik
