// The AVX2 kernels: 32 bytes at a time, on processors that have AVX2.
#include "simd/byte_masks.h"

#include "simd/cpu.h"

#if PLENVIK_AVX2_KERNELS
#include <immintrin.h>
#endif

namespace plenvik {

#if PLENVIK_AVX2_KERNELS

namespace {

// Each byte is compared with all ten slots of `set.values`, however many values the set really
// has; `set.member` is not read here. The loads are unaligned, so `bytes` may start at any
// address.
PLENVIK_AVX2 void avx2BlockMasks(const ByteSet& set, const char* bytes, std::size_t blocks,
                                 std::uint64_t* masks) {
  __m256i targets[kMaxByteSetValues];
  // A slot left at zero would turn every zero byte into a hit, so this relies on the unused slots
  // repeating one of the set's values.
  for (std::size_t index = 0; index < kMaxByteSetValues; ++index) {
    targets[index] = _mm256_set1_epi8(static_cast<char>(set.values[index]));
  }
  for (std::size_t block = 0; block < blocks; ++block) {
    const char* const at = bytes + block * kMaskBlockSize;
    std::uint64_t mask = 0;
    for (int part = 0; part < 2; ++part) {
      const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + part * 32));
      __m256i hits = _mm256_cmpeq_epi8(chunk, targets[0]);
      for (std::size_t index = 1; index < kMaxByteSetValues; ++index) {
        hits = _mm256_or_si256(hits, _mm256_cmpeq_epi8(chunk, targets[index]));
      }
      // _mm256_movemask_epi8 returns an int, which is negative when byte 31 of the half matches.
      // The step through uint32_t stops the sign from spreading: widened directly, that one hit
      // would also set bits 32 to 63.
      mask |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hits))} << (part * 32);
    }
    masks[block] = mask;
  }
}

// Lanes of `chunk` that hold '1' to '9'.
PLENVIK_AVX2 inline __m256i avx2NonZeroDigits(__m256i chunk) {
  // The subtraction wraps: '1' to '9' become 0 to 8, while '0' becomes 255 and ':' becomes 9. AVX2
  // orders bytes only as signed values, so "at most 8, unsigned" is tested by whether the minimum
  // with 8 leaves the offset unchanged.
  const __m256i offset = _mm256_sub_epi8(chunk, _mm256_set1_epi8('1'));
  return _mm256_cmpeq_epi8(_mm256_min_epu8(offset, _mm256_set1_epi8(8)), offset);
}

// The lanes' top bits as bits `shift` on of a 64-bit mask.
PLENVIK_AVX2 inline std::uint64_t avx2Bits(__m256i lanes, int shift) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes))} << shift;
}

PLENVIK_AVX2 inline FrameByteMasks avx2FrameMasks(char terminatorStart, char delimiter,
                                                  const char* bytes) {
  const __m256i terminators = _mm256_set1_epi8(terminatorStart);
  const __m256i delimiters = _mm256_set1_epi8(delimiter);
  FrameByteMasks masks;
  for (int part = 0; part < 2; ++part) {
    const char* const at = bytes + part * 32;
    const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    // Loading again one and two bytes further on lines up each byte's two successors in its own
    // lane. In the second part these loads end at bytes 64 and 65, the lookahead past the block.
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    const __m256i afterNext = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2));
    const __m256i delimiterLanes = _mm256_cmpeq_epi8(chunk, delimiters);
    // A tab and a CR are the two bytes that setting bit 2 turns into a CR.
    const __m256i special = _mm256_or_si256(
        _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(chunk, _mm256_set1_epi8(' ')),
                            _mm256_cmpeq_epi8(_mm256_or_si256(chunk, _mm256_set1_epi8(0x04)),
                                              _mm256_set1_epi8('\r'))),
            _mm256_cmpeq_epi8(chunk, _mm256_set1_epi8('\n'))),
        _mm256_or_si256(_mm256_cmpeq_epi8(chunk, _mm256_setzero_si256()),
                        _mm256_cmpeq_epi8(_mm256_or_si256(chunk, _mm256_set1_epi8(0x20)),
                                          _mm256_set1_epi8('e'))));
    const __m256i sign = _mm256_or_si256(_mm256_cmpeq_epi8(next, _mm256_set1_epi8('+')),
                                         _mm256_cmpeq_epi8(next, _mm256_set1_epi8('-')));
    // Lanes whose next bytes rule out a zero field: ",7" and ",-5" are settled, while ",0", ",-0",
    // ",.5" and ",," are not.
    const __m256i settled = _mm256_or_si256(avx2NonZeroDigits(next),
                                            _mm256_and_si256(sign, avx2NonZeroDigits(afterNext)));
    const int shift = part * 32;
    masks.terminatorStart |= avx2Bits(_mm256_cmpeq_epi8(chunk, terminators), shift);
    masks.delimiter |= avx2Bits(delimiterLanes, shift);
    masks.special |= avx2Bits(special, shift);
    // andnot inverts its first operand, so this keeps the delimiters that are not settled.
    // Swapping the operands would give settled lanes that hold no delimiter.
    masks.openField |= avx2Bits(_mm256_andnot_si256(settled, delimiterLanes), shift);
  }
  return masks;
}

PLENVIK_AVX2 void avx2FrameMaskBlocks(char terminatorStart, char delimiter, const char* bytes,
                                      std::size_t blocks, FrameByteMasks* masks) {
  for (std::size_t block = 0; block < blocks; ++block) {
    masks[block] = avx2FrameMasks(terminatorStart, delimiter, bytes + block * kMaskBlockSize);
  }
}

constexpr ByteMaskKernels kAvx2Kernels{avx2BlockMasks, avx2FrameMasks, avx2FrameMaskBlocks};

}  // namespace

const ByteMaskKernels* avx2ByteMaskKernels() { return &kAvx2Kernels; }

#else

const ByteMaskKernels* avx2ByteMaskKernels() { return nullptr; }

#endif

}  // namespace plenvik
