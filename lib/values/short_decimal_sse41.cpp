// The SSE4.1 kernels: a short decimal's digits in one vector, combined in
// three multiply-adds.
#include "values/short_decimal.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "simd/cpu.h"
#include "values/delimited_value.h"
#include "values/leading_number.h"

#if PLENVIK_X86_KERNELS
#include <immintrin.h>
#endif

namespace plenvik {

#if PLENVIK_X86_KERNELS

namespace {

// SSE4.1 takes in the SSSE3 shuffles and multiply-adds too.
#define PLENVIK_SSE41 PLENVIK_TARGET("sse4.1")

// The bytes of a text of 1 to 16 bytes in a vector, from loads that cover
// it, none outside it: 8 to 16 bytes as two overlapping 8-byte halves
// (lanes 0-7 the first eight, 8-15 the last eight), 4 to 7 as two overlapping
// 4-byte halves (lanes 0-3, 4-7), 1 to 3 as first, middle and last byte
// (lanes 0, 1, 2). kAlignLanes[size] then moves them right-aligned into 16
// lanes, the lanes before them zero.
PLENVIK_SSE41 inline __m128i loadText(const char* text, std::size_t size) {
  if (size >= 8) {
    std::uint64_t head;
    std::uint64_t tail;
    std::memcpy(&head, text, 8);
    std::memcpy(&tail, text + size - 8, 8);
    return _mm_set_epi64x(static_cast<long long>(tail), static_cast<long long>(head));
  }
  if (size >= 4) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, text, 4);
    std::memcpy(&tail, text + size - 4, 4);
    return _mm_set_epi32(0, 0, static_cast<int>(tail), static_cast<int>(head));
  }
  return _mm_setr_epi8(text[0], text[size / 2], text[size - 1], 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                       0);
}

struct AlignLaneTable {
  alignas(16) std::uint8_t lanes[17][16];
  constexpr AlignLaneTable() : lanes() {
    for (int size = 1; size <= 16; ++size) {
      for (int lane = 0; lane < 16; ++lane) {
        const int at = lane - 16 + size;  // the text's byte in this lane
        int from = 0x80;
        if (at < 0) {
          from = 0x80;
        } else if (size >= 8) {
          from = lane >= 8 ? lane : at;
        } else if (size >= 4) {
          from = at >= size - 4 ? 4 + at - (size - 4) : at;
        } else {
          from = at == 0 ? 0 : at == size - 1 ? 2 : 1;
        }
        lanes[size][lane] = static_cast<std::uint8_t>(from);
      }
    }
  }
};
constexpr AlignLaneTable kAlignLanes;

// For a point in lane p: lane i takes lane i - 1 for i <= p (lane 0 a zero),
// so that the point drops out and the digits before it close up; index 16
// (no point) keeps every lane.
struct DropLaneTable {
  alignas(16) std::uint8_t lanes[17][16];
  constexpr DropLaneTable() : lanes() {
    for (int point = 0; point <= 16; ++point) {
      for (int lane = 0; lane < 16; ++lane) {
        lanes[point][lane] = static_cast<std::uint8_t>(lane > point || point == 16 ? lane
                                                       : lane == 0                 ? 0x80
                                                                                   : lane - 1);
      }
    }
  }
};
constexpr DropLaneTable kDropLane;

// For a point in lane p, 10 to the number of digits after it; 1 for none
// (index 16), which divides exactly too: a load, not a branch on the point.
struct DivisorTable {
  double divisors[17];
  constexpr DivisorTable() : divisors() {
    for (int point = 0; point <= 16; ++point) {
      divisors[point] = point == 16 ? 1.0 : kExactPowersOfTen[15 - point];
    }
  }
};
constexpr DivisorTable kDivisorOfPoint;

// Lane i of 16 bytes loaded from a text's first byte, for a text of `size`
// bytes, right-aligned into 16 lanes as kAlignLanes does: the lanes before
// it zero.
struct ShiftLaneTable {
  alignas(16) std::uint8_t lanes[17][16];
  constexpr ShiftLaneTable() : lanes() {
    for (int size = 1; size <= 16; ++size) {
      for (int lane = 0; lane < 16; ++lane) {
        const int at = lane - 16 + size;
        lanes[size][lane] = static_cast<std::uint8_t>(at < 0 ? 0x80 : at);
      }
    }
  }
};
constexpr ShiftLaneTable kShiftLanes;

// readPlainDecimal's magnitude for the `size` (1 to 16) bytes after any
// sign, given as their values less '0', right-aligned after zeros (a point is
// 0xFE): digits with at most one point, 1 to 15 digits; the same integer of
// digits and the same one division. False for every other text.
PLENVIK_SSE41 inline bool decimalOfDigitLanes(__m128i digits, std::size_t size, double& magnitude) {
  const auto digitLanes = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(digits, _mm_set1_epi8(9)), digits)));
  const auto pointLanes =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(digits, _mm_set1_epi8('.' - '0'))));
  if ((digitLanes | pointLanes) != 0xFFFF || (pointLanes & (pointLanes - 1)) != 0) return false;
  const std::size_t digitCount = size - (pointLanes != 0 ? 1 : 0);
  if (digitCount == 0 || digitCount > 15) return false;
  const unsigned point = pointLanes != 0 ? static_cast<unsigned>(__builtin_ctz(pointLanes)) : 16;
  const __m128i packed = _mm_shuffle_epi8(
      digits, _mm_load_si128(reinterpret_cast<const __m128i*>(kDropLane.lanes[point])));
  // Pairs, fours, then two halves of eight digits each.
  const __m128i pairs = _mm_maddubs_epi16(
      packed, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
  const __m128i eights = _mm_madd_epi16(_mm_packus_epi32(fours, fours),
                                        _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
  const auto high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
  const auto low = static_cast<std::uint32_t>(_mm_extract_epi32(eights, 1));
  const std::uint64_t integer = std::uint64_t{high} * 100000000 + low;
  magnitude = static_cast<double>(integer) / kDivisorOfPoint.divisors[point];
  return true;
}

// `magnitude` with the sign of a '-', without a branch on it.
inline double withSign(double magnitude, bool negative) {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) ^
                               (std::uint64_t{negative} << 63));
}

// readPlainDecimal for a text that is whole: '-'?, then digits with at most
// one point, 1 to 15 digits in at most 16 bytes; the same integer of digits
// and the same one division. False for every other text. Bytes up to
// `readableEnd` (at or after the text's end) may be loaded too: a text with
// 16 of them from its first digit is loaded at once.
PLENVIK_SSE41 inline bool readShortDecimalSse41(const char* text, std::size_t size,
                                                const char* readableEnd, double& value) {
  const bool negative = size != 0 && text[0] == '-';
  text += negative ? 1 : 0;
  size -= negative ? 1 : 0;
  if (size == 0 || size > 16) return false;
  // Digits as their values, right-aligned after zeros; a point is 0xFE.
  const __m128i zeroDigit = _mm_set1_epi8('0');
  double magnitude;
  const bool read =
      readableEnd - text >= 16
          ? decimalOfDigitLanes(
                _mm_shuffle_epi8(
                    _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)),
                                 zeroDigit),
                    _mm_load_si128(reinterpret_cast<const __m128i*>(kShiftLanes.lanes[size]))),
                size, magnitude)
          : decimalOfDigitLanes(
                _mm_shuffle_epi8(
                    _mm_sub_epi8(loadText(text, size), zeroDigit),
                    _mm_load_si128(reinterpret_cast<const __m128i*>(kAlignLanes.lanes[size]))),
                size, magnitude);
  if (read) value = withSign(magnitude, negative);
  return read;
}

PLENVIK_SSE41 void sse41FieldValues(std::span<const DelimitedField> fields, double* values) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const DelimitedField& field = fields[i];
    double value;
    const char* const text = field.text.data();
    const std::size_t size = field.text.size();
    if (field.readsAsZero || !readShortDecimalSse41(text, size, text + size, value)) {
      value = delimitedValue(field);
    }
    values[i] = value;
  }
}

// The loads of a frame text: `scan` holds its bytes with at least 16
// readable from `scan` on (the text itself when it is as long; a padded copy
// of a shorter one, so that no 16-byte load crosses its end), `text` is
// where its fields are read whole from when they are no short decimals.
struct ScannedText {
  const char* scan;
  const char* text;
  std::size_t size;
  const char* lastLoad;  // scan + max(size, 16) - 16: the last 16 bytes that may be loaded
};

// The value of the field from `start` to `end`: 16 bytes loaded from its
// first digit, or the text's last 16 where fewer are left, moved to the right
// by the shuffle; no branch on its sign, the place of its point or its zero
// test, which vary from field to field.
PLENVIK_SSE41 inline double textFieldValue(const ScannedText& text, std::size_t start,
                                           std::size_t end, bool readsAsZero) {
  const std::size_t length = end - start;
  const bool negative = length != 0 && text.scan[start] == '-';
  const std::size_t digits = length - (negative ? 1 : 0);
  const char* const first = text.scan + start + (negative ? 1 : 0);
  const char* const load = first < text.lastLoad ? first : text.lastLoad;
  double magnitude = 0.0;
  // A field of no digits or more than 16 bytes of them (`digits - 1` wraps
  // for none) is left to the plain reading, as is any that is no short
  // decimal. The shuffle's lanes, shifted by where the digits lie in the
  // load, still zero the lanes before them (0x80 and up).
  if (digits - 1 >= 16 ||
      !decimalOfDigitLanes(
          _mm_shuffle_epi8(_mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(load)),
                                        _mm_set1_epi8('0')),
                           _mm_add_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(
                                            kShiftLanes.lanes[digits])),
                                        _mm_set1_epi8(static_cast<char>(first - load)))),
          digits, magnitude)) {
    return delimitedValue({std::string_view(text.text + start, length), readsAsZero});
  }
  // A number that reads as zero is +0, as delimitedValue gives it.
  const std::uint64_t keep = readsAsZero ? 0 : ~std::uint64_t{0};
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(withSign(magnitude, negative)) & keep);
}

// The delimiters among the 64 bytes from `at` as bits, and the text's end as
// one more bit where it lies among them.
PLENVIK_SSE41 inline std::uint64_t delimiterWord(const ScannedText& text, std::size_t at,
                                                 __m128i delimiters) {
  std::uint64_t word = 0;
  std::size_t block = at;
  for (; block + 16 <= text.size && block < at + 64; block += 16) {
    word |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.scan + block)), delimiters)))}
            << (block - at);
  }
  if (block < at + 64 && block < text.size) {
    // The last bytes, fewer than 16: from the last load, whose lanes before
    // them are bytes already seen.
    const std::size_t left = text.size - block;
    const auto last = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.lastLoad)), delimiters)));
    const unsigned skipped = static_cast<unsigned>(block - (text.lastLoad - text.scan));
    word |= std::uint64_t{(last >> skipped) & ((1u << left) - 1)} << (block - at);
  }
  if (text.size - at < 64) word |= std::uint64_t{1} << (text.size - at);
  return word;
}

// Field after field, each ended by the next bit of its 64-byte word.
PLENVIK_SSE41 inline void scannedTextValues(const ScannedText& text, char delimiter,
                                            std::span<const std::string_view> zeroFields,
                                            double* values, std::size_t count) {
  const __m128i delimiters = _mm_set1_epi8(delimiter);
  std::size_t at = 0;
  std::uint64_t bits = delimiterWord(text, 0, delimiters);
  std::size_t start = 0;
  std::size_t nextZero = 0;
  const char* zeroStart = zeroFields.empty() ? nullptr : zeroFields[0].data();
  for (std::size_t field = 0; field < count; ++field) {
    while (bits == 0) {
      at += 64;
      if (at > text.size) {
        // Fields the text does not hold are empty, as the plain reading
        // finds them.
        for (; field < count; ++field) values[field] = std::numeric_limits<double>::quiet_NaN();
        return;
      }
      bits = delimiterWord(text, at, delimiters);
    }
    const std::size_t end = at + static_cast<std::size_t>(__builtin_ctzll(bits));
    bits &= bits - 1;
    const bool readsAsZero = zeroStart == text.text + start;
    nextZero += readsAsZero ? 1 : 0;
    zeroStart = nextZero < zeroFields.size() ? zeroFields[nextZero].data() : nullptr;
    values[field] = textFieldValue(text, start, end, readsAsZero);
    start = end + 1;
  }
}

// The text in place where it has 16 bytes; a shorter one copied out first.
PLENVIK_SSE41 void sse41TextValues(std::string_view text, char delimiter,
                                   std::span<const std::string_view> zeroFields, double* values,
                                   std::size_t count) {
  const std::size_t size = text.size();
  if (size >= 16) {
    scannedTextValues({text.data(), text.data(), size, text.data() + size - 16}, delimiter,
                      zeroFields, values, count);
    return;
  }
  alignas(16) char padded[16] = {};
  if (size != 0) std::memcpy(padded, text.data(), size);
  scannedTextValues({padded, text.data(), size, padded}, delimiter, zeroFields, values, count);
}

// The reading alone, as a function the table can point to.
PLENVIK_SSE41 bool sse41Read(const char* text, std::size_t size, double& value) {
  return readShortDecimalSse41(text, size, text + size, value);
}

constexpr ShortDecimalKernels kSse41Kernels{sse41Read, sse41FieldValues, sse41TextValues};

}  // namespace

const ShortDecimalKernels* sse41ShortDecimalKernels() { return &kSse41Kernels; }

#else

const ShortDecimalKernels* sse41ShortDecimalKernels() { return nullptr; }

#endif

}  // namespace plenvik
