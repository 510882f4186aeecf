// The AVX2 kernel of the pair search: 32 starts at a time.
#include "simd/byte_pairs.h"

#include "simd/cpu.h"

#if PLENVIK_AVX2_KERNELS
#include <immintrin.h>
#endif

namespace plenvik {

#if PLENVIK_AVX2_KERNELS

namespace {

// Compares the bytes at each start and one byte later, then ANDs the two. A pair may straddle the
// halves or the block's end: `first` at byte 63 with `second` at byte 64 sets bit 63.
PLENVIK_AVX2
std::uint64_t avx2Pairs(unsigned char first, unsigned char second, const char* bytes) {
  const __m256i firsts = _mm256_set1_epi8(static_cast<char>(first));
  const __m256i seconds = _mm256_set1_epi8(static_cast<char>(second));
  std::uint64_t mask = 0;
  for (int part = 0; part < 2; ++part) {
    const char* const at = bytes + part * 32;
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    const __m256i pairs =
        _mm256_and_si256(_mm256_cmpeq_epi8(here, firsts), _mm256_cmpeq_epi8(next, seconds));
    // Without the unsigned cast, a pair starting at byte 31 would make the int negative and fill
    // the upper half of the mask.
    mask |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(pairs))} << (part * 32);
  }
  return mask;
}

}  // namespace

BytePairMask avx2BytePairMask() { return avx2Pairs; }

#else

BytePairMask avx2BytePairMask() { return nullptr; }

#endif

}  // namespace plenvik
