// The vector kernels of the pair search: SSE2, 16 starts at a time, and
// AVX2, 32 at a time.
#include "simd/byte_pairs.h"

#include "simd/cpu.h"

#if PLENVIK_X86_KERNELS
#include <emmintrin.h>
// PLENVIK_NO_AVX2_KERNELS: set by the build where the compiler does not align
// the stack for 32-byte vectors (mingw-w64's GCC).
#if !defined(PLENVIK_NO_AVX2_KERNELS)
#define PLENVIK_HAS_AVX2_PAIRS 1
#include <immintrin.h>
#endif
#endif

namespace plenvik {

#if PLENVIK_X86_KERNELS

namespace {

// A lane survives the AND only if its byte is `first` and the byte after it is `second`. Pairs
// across two parts need no special care, since `next` is loaded from memory and not shifted out of
// `here`.
PLENVIK_TARGET("sse2")
std::uint64_t sse2Pairs(unsigned char first, unsigned char second, const char* bytes) {
  const __m128i firsts = _mm_set1_epi8(static_cast<char>(first));
  const __m128i seconds = _mm_set1_epi8(static_cast<char>(second));
  std::uint64_t mask = 0;
  for (int part = 0; part < 4; ++part) {
    const char* const at = bytes + part * 16;
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // Reaches byte 64 in the last part, the one byte read past the 64 starts.
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const __m128i pairs =
        _mm_and_si128(_mm_cmpeq_epi8(here, firsts), _mm_cmpeq_epi8(next, seconds));
    // Widened before the shift, since the last part moves its bits up by 48.
    mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(pairs))} << (part * 16);
  }
  return mask;
}

#if PLENVIK_HAS_AVX2_PAIRS
// The same comparison in two halves of 32 starts.
PLENVIK_TARGET("avx2")
std::uint64_t avx2Pairs(unsigned char first, unsigned char second, const char* bytes) {
  const __m256i firsts = _mm256_set1_epi8(static_cast<char>(first));
  const __m256i seconds = _mm256_set1_epi8(static_cast<char>(second));
  std::uint64_t mask = 0;
  for (int part = 0; part < 2; ++part) {
    const char* const at = bytes + part * 32;
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    // For the second half, bytes 33 to 64.
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    const __m256i pairs =
        _mm256_and_si256(_mm256_cmpeq_epi8(here, firsts), _mm256_cmpeq_epi8(next, seconds));
    // The cast to uint32_t keeps a pair at lane 31 from being sign-extended over the upper 32
    // bits.
    mask |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(pairs))} << (part * 32);
  }
  return mask;
}
#endif

}  // namespace

BytePairMask sse2BytePairMask() { return sse2Pairs; }

#if PLENVIK_HAS_AVX2_PAIRS
BytePairMask avx2BytePairMask() { return avx2Pairs; }
#else
// SSE2 is still offered when only the AVX2 kernel is left out of the build.
BytePairMask avx2BytePairMask() { return nullptr; }
#endif

#else

// With both getters null, the plain kernel is the one left to choose.
BytePairMask sse2BytePairMask() { return nullptr; }
BytePairMask avx2BytePairMask() { return nullptr; }

#endif

}  // namespace plenvik
