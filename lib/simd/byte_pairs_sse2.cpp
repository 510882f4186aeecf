// The SSE2 kernel of the pair search: 16 starts at a time.
#include "simd/byte_pairs.h"

#include "simd/cpu.h"

#if PLENVIK_X86_KERNELS
#include <emmintrin.h>
#endif

namespace plenvik {

#if PLENVIK_X86_KERNELS

namespace {

// Compares two loads that lie one byte apart, so lane i holds a start and its second byte.
PLENVIK_TARGET("sse2")
std::uint64_t sse2Pairs(unsigned char first, unsigned char second, const char* bytes) {
  const __m128i firsts = _mm_set1_epi8(static_cast<char>(first));
  const __m128i seconds = _mm_set1_epi8(static_cast<char>(second));
  std::uint64_t mask = 0;
  for (int part = 0; part < 4; ++part) {
    const char* const at = bytes + part * 16;
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // In the last part this covers bytes 49 to 64, so a pair that straddles the end of the block
    // is found.
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const __m128i pairs =
        _mm_and_si128(_mm_cmpeq_epi8(here, firsts), _mm_cmpeq_epi8(next, seconds));
    // Lane i of part p becomes bit 16 * p + i.
    mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(pairs))} << (part * 16);
  }
  return mask;
}

}  // namespace

BytePairMask sse2BytePairMask() { return sse2Pairs; }

#else

// Leaves the table entry for SSE2 null.
BytePairMask sse2BytePairMask() { return nullptr; }

#endif

}  // namespace plenvik
