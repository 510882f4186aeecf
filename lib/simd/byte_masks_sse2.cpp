// The SSE2 kernels: 16 bytes at a time. Every x86-64 processor has SSE2; the
// probe is asked all the same, as for every other instruction set.
#include "simd/byte_masks.h"

#include "simd/cpu.h"

#if PLENVIK_X86_KERNELS
#include <emmintrin.h>
#endif

namespace plenvik {

#if PLENVIK_X86_KERNELS

namespace {

// The helpers below carry this attribute as well as the kernels: the compiler accepts SSE2
// intrinsics only in functions that enable SSE2, which a 32-bit x86 build may not do by default.
#define PLENVIK_SSE2 PLENVIK_TARGET("sse2")

// Covers a block in four loads of 16 bytes, unaligned, and ORs together the matches with every
// slot of `set.values`. Repeated values add nothing to the result, so the loop needs no count of
// the values in use.
PLENVIK_SSE2 void sse2BlockMasks(const ByteSet& set, const char* bytes, std::size_t blocks,
                                 std::uint64_t* masks) {
  __m128i targets[kMaxByteSetValues];
  for (std::size_t index = 0; index < kMaxByteSetValues; ++index) {
    targets[index] = _mm_set1_epi8(static_cast<char>(set.values[index]));
  }
  for (std::size_t block = 0; block < blocks; ++block) {
    const char* const at = bytes + block * kMaskBlockSize;
    std::uint64_t mask = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + part * 16));
      __m128i hits = _mm_cmpeq_epi8(chunk, targets[0]);
      for (std::size_t index = 1; index < kMaxByteSetValues; ++index) {
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, targets[index]));
      }
      // Each part yields 16 bits, placed at 0, 16, 32 or 48. They are widened to 64 bits before
      // the shift, since shifting a 32-bit value by 32 or more is undefined.
      mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hits))} << (part * 16);
    }
    masks[block] = mask;
  }
}

// Lanes of `chunk` that hold '1' to '9'.
PLENVIK_SSE2 inline __m128i sse2NonZeroDigits(__m128i chunk) {
  // SSE2 has no unsigned "less than" for bytes. After the wrapping subtraction a digit from '1' to
  // '9' is at most 8, and the minimum with 8 returns such a value unchanged; '0' has wrapped to
  // 255 and comes back as 8, so it fails the comparison.
  const __m128i offset = _mm_sub_epi8(chunk, _mm_set1_epi8('1'));
  return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(8)), offset);
}

// The lanes' top bits as bits `shift` on of a 64-bit mask.
PLENVIK_SSE2 inline std::uint64_t sse2Bits(__m128i lanes, int shift) {
  return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(lanes))} << shift;
}

PLENVIK_SSE2 inline FrameByteMasks sse2FrameMasks(char terminatorStart, char delimiter,
                                                  const char* bytes) {
  const __m128i terminators = _mm_set1_epi8(terminatorStart);
  const __m128i delimiters = _mm_set1_epi8(delimiter);
  FrameByteMasks masks;
  for (int part = 0; part < 4; ++part) {
    const char* const at = bytes + part * 16;
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // These two loads overlap `chunk`, so a delimiter in its last lane still sees the bytes that
    // follow it. For the last part they reach bytes 64 and 65, which must be readable even when
    // the block ends the data of interest.
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const __m128i afterNext = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2));
    const __m128i delimiterLanes = _mm_cmpeq_epi8(chunk, delimiters);
    // A tab and a CR are the two bytes that setting bit 2 turns into a CR.
    const __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(' ')),
                                  _mm_cmpeq_epi8(_mm_or_si128(chunk, _mm_set1_epi8(0x04)),
                                                 _mm_set1_epi8('\r'))),
                     _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'))),
        _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_setzero_si128()),
                     _mm_cmpeq_epi8(_mm_or_si128(chunk, _mm_set1_epi8(0x20)), _mm_set1_epi8('e'))));
    const __m128i sign = _mm_or_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8('+')),
                                      _mm_cmpeq_epi8(next, _mm_set1_epi8('-')));
    // A sign counts only together with the digit after it: "+3" settles the field, "+0" does not,
    // and a bare "3" needs no look at `afterNext`.
    const __m128i settled =
        _mm_or_si128(sse2NonZeroDigits(next), _mm_and_si128(sign, sse2NonZeroDigits(afterNext)));
    const int shift = part * 16;
    masks.terminatorStart |= sse2Bits(_mm_cmpeq_epi8(chunk, terminators), shift);
    masks.delimiter |= sse2Bits(delimiterLanes, shift);
    masks.special |= sse2Bits(special, shift);
    // The first operand is the one inverted: delimiter lanes stay set where `settled` is clear.
    masks.openField |= sse2Bits(_mm_andnot_si128(settled, delimiterLanes), shift);
  }
  return masks;
}

PLENVIK_SSE2 void sse2FrameMaskBlocks(char terminatorStart, char delimiter, const char* bytes,
                                      std::size_t blocks, FrameByteMasks* masks) {
  for (std::size_t block = 0; block < blocks; ++block) {
    // A block's lookahead is the first two bytes of the next block, so only the last block reads
    // beyond the blocks themselves.
    masks[block] = sse2FrameMasks(terminatorStart, delimiter, bytes + block * kMaskBlockSize);
  }
}

constexpr ByteMaskKernels kSse2Kernels{sse2BlockMasks, sse2FrameMasks, sse2FrameMaskBlocks};

}  // namespace

const ByteMaskKernels* sse2ByteMaskKernels() { return &kSse2Kernels; }

#else

const ByteMaskKernels* sse2ByteMaskKernels() { return nullptr; }

#endif

}  // namespace plenvik
