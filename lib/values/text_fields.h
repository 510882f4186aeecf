// The fields of a delimited frame's text read where they lie, without
// splitting the text first: what the typed outputs read every frame by.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "values/delimited_value.h"
#include "values/leading_number.h"

namespace plenvik {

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

// readPlainField of a short field from one 8-byte word of the text
// [`begin`, `end`): '-'? and up to 7 digits with at most one point among
// them, ending at `delimiter` or `end` within the word. The same value and
// the same end as readPlainField; false, `cursor` untouched, for any other
// field (longer ones among them) and where the text holds fewer than 8 bytes.
// The digit loop's exits depend on the data and are mispredicted on most
// fields; here one well-predicted branch decides.
inline bool readWordField(const char*& cursor, const char* begin, const char* end, char delimiter,
                          double& value) {
  if constexpr (std::endian::native != std::endian::little) return false;
  if (end - begin < 8 || cursor == end) return false;
  const bool negative = *cursor == '-';
  const char* const first = cursor + (negative ? 1 : 0);
  const auto left = static_cast<std::size_t>(end - first);
  if (left == 0) return false;
  std::uint64_t word;
  if (left >= 8) {
    std::memcpy(&word, first, sizeof word);
  } else {
    // The text's last 8 bytes, moved down to the field: zeros come in past
    // the end, and a zero reads as no digit and no point.
    std::memcpy(&word, end - 8, sizeof word);
    word >>= 8 * (8 - left);
  }
  constexpr std::uint64_t kEach = 0x0101010101010101;
  constexpr std::uint64_t kHigh = kEach * 0x80;
  constexpr std::uint64_t kLow = kEach * 0x7F;
  // Each byte's high bit, of bytes that are no digit: its low seven bits
  // past 9, or its high bit set. No carry crosses a byte.
  const std::uint64_t digitValues = word ^ (kEach * '0');
  const std::uint64_t nonDigits =
      (((digitValues & kLow) + kEach * (0x80 - 10)) | digitValues) & kHigh;
  const std::uint64_t pointDistance = word ^ (kEach * '.');
  const std::uint64_t points = ~(((pointDistance & kLow) + kLow) | pointDistance) & kHigh;
  const std::uint64_t firstNonDigit = nonDigits & (0 - nonDigits);
  const bool hasPoint = (firstNonDigit & points) != 0;
  const std::uint64_t ends = hasPoint ? nonDigits ^ firstNonDigit : nonDigits;
  const auto length = static_cast<unsigned>(std::countr_zero(ends)) / 8;  // 8 where none
  const auto pointAt =
      hasPoint ? static_cast<unsigned>(std::countr_zero(firstNonDigit)) / 8 : length;
  const unsigned count = length - (hasPoint ? 1 : 0);
  const auto after = static_cast<char>(word >> (8 * length & 63));
  const bool fits =
      (length < 8) & (length > (hasPoint ? 1u : 0u)) & ((length == left) | (after == delimiter));
  if (!fits) return false;
  // The digits without the point, the first in the lowest byte, then moved up
  // to be the last of eight, zeros before them: the classic combination of
  // pairs, fours and the eight gives their integer.
  const std::uint64_t beforePoint = (std::uint64_t{1} << (8 * pointAt)) - 1;
  std::uint64_t eight = (digitValues & beforePoint) | ((digitValues >> 8) & ~beforePoint);
  eight <<= 8 * (8 - count);
  eight = eight * 10 + (eight >> 8);
  eight = ((eight & 0x000000FF000000FF) * (100 + (std::uint64_t{1000000} << 32)) +
           ((eight >> 16) & 0x000000FF000000FF) * (1 + (std::uint64_t{10000} << 32))) >>
          32;
  // Without a point, pointAt is the length: no fraction, and no branch.
  const unsigned fractionDigits = length - pointAt - (hasPoint ? 1 : 0);
  const double magnitude = static_cast<double>(eight) / kExactPowersOfTen[fractionDigits];
  // The sign as a bit: a branch on it is mispredicted as often as the log's
  // signs change. The same bits as negating, -0 included.
  value = std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) |
                                (static_cast<std::uint64_t>(negative) << 63));
  cursor = first + length;
  return true;
}

// Reads the first `count` fields of `text`, one `delimiter` apart, as
// delimitedValue reads each alone, and hands field i's value to store(i,
// value); NaN where the text holds fewer fields. A field reads as zero when
// it begins where the next of `zeroFields` (views into `text`, in order)
// does. Reads only `text`. kByWords: short fields by readWordField, the
// others byte by byte; without it every field byte by byte, what the word
// reading is held against.
template <bool kByWords, class Store>
inline void readTextFields(std::string_view text, char delimiter,
                           std::span<const std::string_view> zeroFields, std::size_t count,
                           Store&& store) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* cursor = begin;
  auto nextZero = zeroFields.begin();
  for (std::size_t field = 0; field < count; ++field) {
    const char* const start = cursor;
    const bool readsAsZero = nextZero != zeroFields.end() && nextZero->data() == start;
    if (readsAsZero) ++nextZero;
    double value;
    bool read = false;
    if constexpr (kByWords) read = readWordField(cursor, begin, end, delimiter, value);
    if (read || readPlainField(cursor, end, delimiter, value)) {
      // A number that reads as zero is +0, as delimitedValue gives it.
      if (readsAsZero) value = 0.0;
    } else {
      const auto* const found = static_cast<const char*>(
          std::memchr(start, delimiter, static_cast<std::size_t>(end - start)));
      cursor = found != nullptr ? found : end;
      value = delimitedValue(
          {std::string_view(start, static_cast<std::size_t>(cursor - start)), readsAsZero});
    }
    store(field, value);
    // Past the delimiter, which every field but the last ends at.
    if (cursor != end) ++cursor;
  }
}

}  // namespace plenvik
