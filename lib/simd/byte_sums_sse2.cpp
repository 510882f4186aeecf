// The SSE2 kernel of the byte sum.
#include "simd/byte_sums.h"

#include "simd/cpu.h"

#if PLENVIK_X86_KERNELS
#include <emmintrin.h>
#endif

namespace plenvik {

#if PLENVIK_X86_KERNELS

namespace {

// Sixteen bytes at a time into two 64-bit lanes, which never overflow; the
// last bytes of a span of 16 or more are the last 16, with those already
// summed masked off, so that no byte outside the span is read.
PLENVIK_TARGET("sse2")
unsigned sse2ByteSum(const char* bytes, std::size_t length) {
  if (length < 16) return plainByteSum(bytes, length);
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero;
  std::size_t at = 0;
  for (; at + 16 <= length; at += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(chunk, zero));
  }
  if (at < length) {
    const auto summed = static_cast<char>(16 - (length - at));
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i fresh = _mm_cmpgt_epi8(lanes, _mm_set1_epi8(static_cast<char>(summed - 1)));
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + length - 16));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(last, fresh), zero));
  }
  // Only the low byte of the total counts.
  const __m128i total = _mm_add_epi64(sums, _mm_unpackhi_epi64(sums, sums));
  return static_cast<unsigned>(_mm_cvtsi128_si32(total)) & 0xFFu;
}

}  // namespace

ByteSumFunction sse2ByteSumKernel() { return sse2ByteSum; }

#else

ByteSumFunction sse2ByteSumKernel() { return nullptr; }

#endif

}  // namespace plenvik
