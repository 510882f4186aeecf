// The SSE4.1 kernels: a short decimal's digits in one vector, combined in
// three multiply-adds.
#include "values/short_decimal.h"

#include <cstdint>
#include <cstring>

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

// readPlainDecimal for a text that is whole: '-'?, then digits with at most
// one point, 1 to 15 digits in at most 16 bytes; the same integer of digits
// and the same one division. False for every other text.
PLENVIK_SSE41 inline bool readShortDecimalSse41(const char* text, std::size_t size, double& value) {
  const bool negative = size != 0 && text[0] == '-';
  text += negative ? 1 : 0;
  size -= negative ? 1 : 0;
  if (size == 0 || size > 16) return false;
  // Digits as their values, right-aligned after zeros; a point is 0xFE.
  const __m128i digits =
      _mm_shuffle_epi8(_mm_sub_epi8(loadText(text, size), _mm_set1_epi8('0')),
                       _mm_load_si128(reinterpret_cast<const __m128i*>(kAlignLanes.lanes[size])));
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
  const double magnitude =
      static_cast<double>(integer) / kExactPowersOfTen[point == 16 ? 0 : 15 - point];
  value = negative ? -magnitude : magnitude;
  return true;
}

PLENVIK_SSE41 void sse41FieldValues(std::span<const DelimitedField> fields, double* values) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const DelimitedField& field = fields[i];
    double value;
    if (field.readsAsZero || !readShortDecimalSse41(field.text.data(), field.text.size(), value)) {
      value = delimitedValue(field);
    }
    values[i] = value;
  }
}

// The reading alone, as a function the table can point to.
PLENVIK_SSE41 bool sse41Read(const char* text, std::size_t size, double& value) {
  return readShortDecimalSse41(text, size, value);
}

constexpr ShortDecimalKernels kSse41Kernels{sse41Read, sse41FieldValues};

}  // namespace

const ShortDecimalKernels* sse41ShortDecimalKernels() { return &kSse41Kernels; }

#else

const ShortDecimalKernels* sse41ShortDecimalKernels() { return nullptr; }

#endif

}  // namespace plenvik
