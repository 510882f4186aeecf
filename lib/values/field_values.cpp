#include "values/field_values.h"

#include <cstdint>
#include <cstring>

#include "values/delimited_value.h"
#include "values/leading_number.h"
#include "values/short_decimal.h"

namespace plenvik {

namespace {

void plainValues(std::span<const DelimitedField> fields, double* values) {
  for (std::size_t i = 0; i < fields.size(); ++i) values[i] = delimitedValue(fields[i]);
}

using FieldValuesKernel = void (*)(std::span<const DelimitedField>, double*);
using TextValuesKernel = void (*)(std::string_view, char, std::span<const std::string_view>,
                                  double*, std::size_t);

// readPlainDecimal over a field that ends at `delimiter` or `end`, read as the
// field's bytes are found: `cursor` is left at the field's end. False, with
// `cursor` anywhere in the field, where the field is no such text or holds
// more after its number; the caller then reads it whole.
inline bool readPlainField(const char*& cursor, const char* end, char delimiter, double& value) {
  constexpr std::size_t kMaxExactDigits = 15;  // below 2^53, as readPlainDecimal
  const bool negative = cursor != end && *cursor == '-';
  cursor += negative ? 1 : 0;
  std::uint64_t digits = 0;
  std::size_t count = 0;
  while (cursor != end && static_cast<unsigned char>(*cursor - '0') < 10) {
    digits = digits * 10 + static_cast<unsigned char>(*cursor - '0');
    ++cursor;
    ++count;
  }
  std::size_t fractionDigits = 0;
  if (cursor != end && *cursor == '.') {
    ++cursor;
    while (cursor != end && static_cast<unsigned char>(*cursor - '0') < 10) {
      digits = digits * 10 + static_cast<unsigned char>(*cursor - '0');
      ++cursor;
      ++fractionDigits;
    }
    count += fractionDigits;
  }
  if (count == 0 || count > kMaxExactDigits || (cursor != end && *cursor != delimiter)) {
    return false;
  }
  const double magnitude = static_cast<double>(digits) / kExactPowersOfTen[fractionDigits];
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

void plainTextValues(std::string_view text, char delimiter,
                     std::span<const std::string_view> zeroFields, double* values,
                     std::size_t count) {
  const char* cursor = text.data();
  const char* const end = cursor + text.size();
  auto nextZero = zeroFields.begin();
  for (std::size_t field = 0; field < count; ++field) {
    const char* const start = cursor;
    const bool readsAsZero = nextZero != zeroFields.end() && nextZero->data() == start;
    if (readsAsZero) ++nextZero;
    double value;
    if (readPlainField(cursor, end, delimiter, value)) {
      // A number that reads as zero is +0, as delimitedValue gives it.
      if (readsAsZero) value = 0.0;
    } else {
      const auto* const found = static_cast<const char*>(
          std::memchr(start, delimiter, static_cast<std::size_t>(end - start)));
      cursor = found != nullptr ? found : end;
      value = delimitedValue(
          {std::string_view(start, static_cast<std::size_t>(cursor - start)), readsAsZero});
    }
    values[field] = value;
    // Past the delimiter, which every field but the last ends at.
    if (cursor != end) ++cursor;
  }
}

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
  static const TextValuesKernel kernel = [] {
    const ShortDecimalKernels* const vector = shortDecimalKernels();
    return vector != nullptr ? vector->textValues : plainTextValues;
  }();
  kernel(text, delimiter, zeroFields, values, count);
}

}  // namespace plenvik
