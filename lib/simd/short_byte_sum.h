// The byte sum of a short span, inline: a checksum byte over a frame of a few
// dozen bytes is tested once per frame, where a call through the chosen
// kernel costs more than the sum.
#pragma once

#include <cstddef>

#include "simd/byte_sums.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plenvik {

// The longest span shortByteSum takes.
inline constexpr std::size_t kShortByteSumLongest = 32;

// The sum of the `length` bytes at `bytes`, as unsigned values, modulo 256,
// for 16 <= length <= kShortByteSumLongest; the same as plainByteSum. Reads
// only [bytes, bytes + length). SSE2 is in every x86-64 processor, so no
// choice of kernel is made.
inline unsigned shortByteSum(const char* bytes, std::size_t length) {
#if defined(__SSE2__)
  // The first 16 bytes and the last 16, with the bytes of the last that the
  // first already holds masked off.
  const __m128i zero = _mm_setzero_si128();
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + length - 16));
  const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const auto overlap = static_cast<char>(32 - length);
  const __m128i fresh = _mm_cmpgt_epi8(lanes, _mm_set1_epi8(static_cast<char>(overlap - 1)));
  const __m128i sums =
      _mm_add_epi64(_mm_sad_epu8(first, zero), _mm_sad_epu8(_mm_and_si128(last, fresh), zero));
  const __m128i total = _mm_add_epi64(sums, _mm_unpackhi_epi64(sums, sums));
  return static_cast<unsigned>(_mm_cvtsi128_si32(total)) & 0xFFu;
#else
  return plainByteSum(bytes, length);
#endif
}

}  // namespace plenvik
