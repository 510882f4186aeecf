#include "delimited/delimited_rows.h"

#include <algorithm>
#include <cstring>

#include "values/delimited_value.h"
#include "values/field_values.h"
#include "values/leading_number.h"

namespace plenvik {

namespace {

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

void DelimitedRowWriter::delimitedFrame(std::span<const DelimitedField> fields,
                                        std::uint64_t position) {
  const std::size_t row = block_.rows();
  constexpr std::size_t kFieldsAtOnce = 64;
  double values[kFieldsAtOnce];
  for (std::size_t first = 0; first < fields.size(); first += kFieldsAtOnce) {
    const std::size_t count = std::min(kFieldsAtOnce, fields.size() - first);
    delimitedValues(fields.subspan(first, count), values);
    for (std::size_t i = 0; i < count; ++i) {
      std::memcpy(block_.columnData(first + i) + row * sizeof(double), &values[i], sizeof(double));
    }
  }
  endRow(fields.size(), position);
}

void DelimitedRowWriter::delimitedText(const DelimitedFrameText& frame, std::uint64_t position) {
  // A frame whose fields are not the block's columns is split as any other
  // receiver would split it.
  if (frame.fieldCount + 1 != block_.columnCount()) {
    DelimitedFrameReceiver::delimitedText(frame, position);
    return;
  }
  const std::size_t row = block_.rows();
  const char* cursor = frame.text.data();
  const char* const end = cursor + frame.text.size();
  auto nextZero = frame.zeroFields.begin();
  for (std::size_t column = 0; column < frame.fieldCount; ++column) {
    const char* const start = cursor;
    const bool readsAsZero = nextZero != frame.zeroFields.end() && nextZero->data() == start;
    if (readsAsZero) ++nextZero;
    double value;
    if (readPlainField(cursor, end, frame.delimiter, value)) {
      // A number that reads as zero is +0, as delimitedValue gives it.
      if (readsAsZero) value = 0.0;
    } else {
      const auto* const found =
          static_cast<const char*>(std::memchr(start, frame.delimiter, end - start));
      cursor = found != nullptr ? found : end;
      value = delimitedValue({std::string_view(start, cursor - start), readsAsZero});
    }
    std::memcpy(block_.columnData(column) + row * sizeof value, &value, sizeof value);
    // Past the delimiter, which every field but the last ends at.
    if (cursor != end) ++cursor;
  }
  endRow(frame.fieldCount, position);
}

void DelimitedRowWriter::endRow(std::size_t fieldCount, std::uint64_t position) {
  const std::size_t row = block_.rows();
  const std::uint64_t offset = positions_.inLog(position);
  std::memcpy(block_.columnData(fieldCount) + row * sizeof offset, &offset, sizeof offset);
  block_.addRow();
  if (block_.full()) whenFull_(block_);
}

}  // namespace plenvik
