// The numbers of delimited fields, for the outputs that keep values rather
// than text (the MAT-file, plenvik_read), which read every field of every
// frame.
#pragma once

#include <span>
#include <string_view>

#include "values/delimited_field.h"

namespace plenvik {

// Writes the value of each field, as delimitedValue gives it, to `values`
// (room for fields.size()). Where the processor has SSE4.1, a field of at
// most 16 bytes of digits with at most one point, after at most one '-', is
// read with vector instructions; every other field as delimitedValue reads
// it (values/short_decimal.h). The kernel is chosen at the first call.
void delimitedValues(std::span<const DelimitedField> fields, double* values);

// The same for the fields of `text`, one `delimiter` apart, without
// splitting it first: a field reads as zero when it begins where the next of
// `zeroFields` (views into `text`, in order) does. Field i goes to values[i]
// for i below `count`, NaN where the text holds fewer fields; fields beyond
// `count` are not read. Reads only `text`. A short field is read from one
// 8-byte word of the text (readTextFields in values/text_fields.h).
void delimitedTextValues(std::string_view text, char delimiter,
                         std::span<const std::string_view> zeroFields, double* values,
                         std::size_t count);

// delimitedTextValues read byte by byte: what the word reading is held
// against.
void plainTextValues(std::string_view text, char delimiter,
                     std::span<const std::string_view> zeroFields, double* values,
                     std::size_t count);

}  // namespace plenvik
