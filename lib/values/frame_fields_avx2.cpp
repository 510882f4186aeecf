// The AVX2 kernel: a frame's delimiters from two compares of 32 bytes, then
// four fields at a time, each in a 64-bit lane, without a branch on their
// bytes.
#include "values/frame_fields.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "simd/cpu.h"
#include "values/delimited_value.h"
#include "values/leading_number.h"
#include "values/text_fields.h"

#if PLENVIK_AVX2_KERNELS
#include <immintrin.h>
#endif

namespace plenvik {

#if PLENVIK_AVX2_KERNELS

namespace {

// The delimiters among the 64 bytes at `at`, bit i for byte i.
PLENVIK_AVX2 inline std::uint64_t delimiterBits(const char* at, char delimiter) {
  const __m256i wanted = _mm256_set1_epi8(delimiter);
  const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
  const auto low =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(first, wanted)));
  const auto high =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(second, wanted)));
  return low | (std::uint64_t{high} << 32);
}

inline std::uint64_t bitsBelow(std::size_t count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

inline long long wordAt(const char* at) {
  long long word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// readPlainField of four fields, lane by lane: `words` the 8 bytes from each
// field's start, `lengths` the fields' lengths. Gives their values and sets in
// `read` a bit per lane whose field is '-'? and digits with at most one point, at
// most 8 bytes (and so readPlainField's value, but +0 for one that reads as
// zero, as delimitedValue gives it); the other lanes' values mean nothing. The steps of
// readWordField, on bytes that are 0xFF or 0 rather than on their high bits.
PLENVIK_AVX2 inline __m256d readFour(__m256i words, __m256i lengths, unsigned& read) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i eights = _mm256_set1_epi64x(8);
  const __m256i ones = _mm256_set1_epi64x(1);
  const __m256i oneBytes = _mm256_set1_epi8(1);
  // The bytes of the field; a shift of 64 or more gives none, so that a
  // field of no bytes or of more than 8 is no number here.
  const __m256i inLength = _mm256_srlv_epi64(
      _mm256_set1_epi64x(-1), _mm256_slli_epi64(_mm256_sub_epi64(eights, lengths), 3));
  __m256i word = _mm256_and_si256(words, inLength);
  const __m256i negative =
      _mm256_cmpeq_epi64(_mm256_and_si256(word, _mm256_set1_epi64x(0xFF)), _mm256_set1_epi64x('-'));
  const __m256i signShift = _mm256_and_si256(negative, eights);
  word = _mm256_srlv_epi64(word, signShift);
  const __m256i inField = _mm256_srlv_epi64(inLength, signShift);
  const __m256i digitValues = _mm256_sub_epi8(word, _mm256_set1_epi8('0'));
  const __m256i isDigit =
      _mm256_cmpeq_epi8(_mm256_min_epu8(digitValues, _mm256_set1_epi8(9)), digitValues);
  const __m256i isPoint = _mm256_cmpeq_epi8(word, _mm256_set1_epi8('.'));
  const __m256i digits = _mm256_and_si256(isDigit, inField);
  const __m256i others = _mm256_andnot_si256(_mm256_or_si256(isDigit, isPoint), inField);
  // The point's high bit; two points leave more than one.
  const __m256i pointBit = _mm256_and_si256(_mm256_and_si256(isPoint, inField),
                                            _mm256_set1_epi8(static_cast<char>(0x80)));
  const __m256i morePoints = _mm256_and_si256(pointBit, _mm256_sub_epi64(pointBit, ones));
  const __m256i count = _mm256_sad_epu8(_mm256_and_si256(digits, oneBytes), zero);
  // The bytes before the point, every byte where there is none.
  const __m256i beforePoint = _mm256_sub_epi64(_mm256_srli_epi64(pointBit, 7), ones);
  const __m256i fractionDigits =
      _mm256_sad_epu8(_mm256_and_si256(_mm256_andnot_si256(beforePoint, digits), oneBytes), zero);
  // The digits without the point, moved up to be the last of eight, zeros
  // before them; then pairs, fours and the eight.
  __m256i eight =
      _mm256_or_si256(_mm256_and_si256(digitValues, beforePoint),
                      _mm256_andnot_si256(beforePoint, _mm256_srli_epi64(digitValues, 8)));
  eight = _mm256_sllv_epi64(eight, _mm256_slli_epi64(_mm256_sub_epi64(eights, count), 3));
  const __m256i pairs = _mm256_maddubs_epi16(eight, _mm256_set1_epi16(0x010A));
  const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
  const __m256i integers = _mm256_add_epi64(_mm256_mul_epu32(fours, _mm256_set1_epi64x(10000)),
                                            _mm256_srli_epi64(fours, 32));
  // Below 2^52: the integer as the low bits of 2^52, which then goes.
  const __m256i twoTo52 = _mm256_set1_epi64x(0x4330000000000000);
  const __m256d whole = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(integers, twoTo52)),
                                      _mm256_castsi256_pd(twoTo52));
  // 10^0 to 10^7 picked by halves (not gathered, which waits far longer):
  // the fraction's two 32-bit halves of one of two tables of four.
  const __m256i halves = _mm256_add_epi32(
      _mm256_slli_epi64(_mm256_or_si256(fractionDigits, _mm256_slli_epi64(fractionDigits, 32)), 1),
      _mm256_set1_epi64x(std::int64_t{1} << 32));
  const __m256 lowPowers = _mm256_castpd_ps(_mm256_loadu_pd(kExactPowersOfTen));
  const __m256 highPowers = _mm256_castpd_ps(_mm256_loadu_pd(kExactPowersOfTen + 4));
  const __m256d powers =
      _mm256_blendv_pd(_mm256_castps_pd(_mm256_permutevar8x32_ps(lowPowers, halves)),
                       _mm256_castps_pd(_mm256_permutevar8x32_ps(highPowers, halves)),
                       _mm256_castsi256_pd(_mm256_slli_epi64(fractionDigits, 61)));
  // The sign as a bit, as readWordField sets it; then a number that reads as
  // zero is +0, as delimitedValue gives it (-0 + 0 is +0, any other value
  // stays as it is).
  const __m256d value = _mm256_add_pd(
      _mm256_or_pd(_mm256_div_pd(whole, powers),
                   _mm256_castsi256_pd(_mm256_and_si256(negative, _mm256_set1_epi64x(INT64_MIN)))),
      _mm256_setzero_pd());
  const __m256i fits =
      _mm256_andnot_si256(_mm256_cmpeq_epi64(count, zero),
                          _mm256_cmpeq_epi64(_mm256_or_si256(others, morePoints), zero));
  read = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(fits)));
  return value;
}

// The bounds of the next field, from `start`: where it ends, by the lowest
// delimiter bit left (the text's end where none is), taken out.
struct FieldBounds {
  std::size_t start;
  std::size_t length;
};

inline FieldBounds nextField(std::uint64_t& low, std::uint64_t& high, std::size_t& start,
                             std::size_t size) {
  // countr_zero gives 64 for no bit: past both words, the text's end.
  const auto inLow = static_cast<std::size_t>(std::countr_zero(low));
  const auto inHigh = 64 + static_cast<std::size_t>(std::countr_zero(high));
  const std::size_t end = std::min(low != 0 ? inLow : inHigh, size);
  high = low != 0 ? high : high & (high - 1);
  low &= low - 1;
  const FieldBounds field{start, end - start};
  start = end == size ? size : end + 1;
  return field;
}

PLENVIK_AVX2 void readFrameFields(std::string_view text, char delimiter,
                                  std::span<const std::string_view> zeroFields, std::size_t count,
                                  double* values) {
  const char* const begin = text.data();
  const std::size_t size = text.size();
  std::uint64_t low = delimiterBits(begin, delimiter) & bitsBelow(size);
  std::uint64_t high = size > 64 ? delimiterBits(begin + 64, delimiter) & bitsBelow(size - 64) : 0;
  // The zero fields matter only to the fields the lanes do not read, which
  // are few: a field that the lanes read gives +0 where it reads as zero.
  const auto readsAsZero = [&](const FieldBounds& field) {
    return std::any_of(zeroFields.begin(), zeroFields.end(),
                       [&](std::string_view zero) { return zero.data() == begin + field.start; });
  };
  std::size_t start = 0;
  for (std::size_t first = 0; first < count; first += 4) {
    // Lanes past `count` hold fields of no bytes at the text's end, which
    // read as no number and are not stored.
    FieldBounds fields[4];
    for (FieldBounds& field : fields) field = nextField(low, high, start, size);
    const __m256i words =
        _mm256_set_epi64x(wordAt(begin + fields[3].start), wordAt(begin + fields[2].start),
                          wordAt(begin + fields[1].start), wordAt(begin + fields[0].start));
    const __m256i lengths = _mm256_set_epi64x(
        static_cast<long long>(fields[3].length), static_cast<long long>(fields[2].length),
        static_cast<long long>(fields[1].length), static_cast<long long>(fields[0].length));
    unsigned read = 0;
    _mm256_storeu_pd(values + first, readFour(words, lengths, read));
    const std::size_t lanes = count - first < 4 ? count - first : 4;
    for (unsigned left = ~read & ((1u << lanes) - 1); left != 0; left &= left - 1) {
      const FieldBounds& field = fields[std::countr_zero(left)];
      const char* const fieldStart = begin + field.start;
      const bool zero = readsAsZero(field);
      const char* cursor = fieldStart;
      double value;
      if (readPlainField(cursor, fieldStart + field.length, delimiter, value)) {
        value = zero ? 0.0 : value;
      } else {
        value = delimitedValue({std::string_view(fieldStart, field.length), zero});
      }
      values[first + static_cast<std::size_t>(std::countr_zero(left))] = value;
    }
  }
}

constexpr FrameFieldKernels kAvx2{readFrameFields};

}  // namespace

const FrameFieldKernels* avx2FrameFieldKernels() { return &kAvx2; }

#else

const FrameFieldKernels* avx2FrameFieldKernels() { return nullptr; }

#endif

}  // namespace plenvik
