#include "values/field_values.h"

#include "values/delimited_value.h"
#include "values/short_decimal.h"
#include "values/text_fields.h"

namespace plenvik {

namespace {

void plainValues(std::span<const DelimitedField> fields, double* values) {
  for (std::size_t i = 0; i < fields.size(); ++i) values[i] = delimitedValue(fields[i]);
}

using FieldValuesKernel = void (*)(std::span<const DelimitedField>, double*);

}  // namespace

void delimitedValues(std::span<const DelimitedField> fields, double* values) {
  static const FieldValuesKernel kernel = [] {
    const ShortDecimalKernels* const vector = shortDecimalKernels();
    return vector != nullptr ? vector->fieldValues : plainValues;
  }();
  kernel(fields, values);
}

void delimitedTextValues(std::string_view text, char delimiter,
                         std::span<const std::string_view> zeroFields, double* values,
                         std::size_t count) {
  readTextFields<true>(text, delimiter, zeroFields, count,
                       [values](std::size_t field, double value) { values[field] = value; });
}

void plainTextValues(std::string_view text, char delimiter,
                     std::span<const std::string_view> zeroFields, double* values,
                     std::size_t count) {
  readTextFields<false>(text, delimiter, zeroFields, count,
                        [values](std::size_t field, double value) { values[field] = value; });
}

}  // namespace plenvik
