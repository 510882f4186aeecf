/*
 * Computes, for blocks of 64 bytes, which bytes belong to a small set, as one 64-bit mask per
 * block. The constructor settles on a kernel that can run and stores the set twice: as a value
 * list for the vector kernels and as a 256-entry table for the plain kernel and for tails.
 * blockMasks then dispatches on the stored kernel, while tailMask goes through the table whatever
 * the kernel. Both forms must describe the same set, or blocks and tails would disagree.
 */
#include "byte_set_masks.h"

#include <cstring>

#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE2__)
#define PLENVIK_HAS_SSE2 1
#include <emmintrin.h>
// Not on Windows: mingw-w64's GCC does not align the stack for 32-byte
// vectors, and a spilled one would fault.
#if (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define PLENVIK_HAS_AVX2 1
#include <immintrin.h>
#endif
#endif

namespace plenvik {

namespace {

using Values = std::array<unsigned char, ByteSetMasks::kMaxValues>;

// One table lookup per byte, so the cost does not depend on how many values are sought. The cast
// to unsigned char matters where char is signed: byte 0xFF would otherwise index the table at -1.
void plainMasks(const std::array<bool, 256>& member, const char* bytes, std::size_t blocks,
                std::uint64_t* masks) {
  for (std::size_t block = 0; block < blocks; ++block) {
    const char* const at = bytes + block * ByteSetMasks::kBlockSize;
    std::uint64_t mask = 0;
    for (std::size_t index = 0; index < ByteSetMasks::kBlockSize; ++index) {
      mask |= std::uint64_t{member[static_cast<unsigned char>(at[index])]} << index;
    }
    masks[block] = mask;
  }
}

#if PLENVIK_HAS_SSE2

// x86-64 guarantees SSE2: no processor check is needed for this kernel.
void sse2Masks(const Values& values, const char* bytes, std::size_t blocks, std::uint64_t* masks) {
  // One register per value, holding 16 copies of it, built once and reused for every block.
  __m128i targets[ByteSetMasks::kMaxValues];
  for (std::size_t index = 0; index < values.size(); ++index) {
    targets[index] = _mm_set1_epi8(static_cast<char>(values[index]));
  }
  for (std::size_t block = 0; block < blocks; ++block) {
    const char* const at = bytes + block * ByteSetMasks::kBlockSize;
    std::uint64_t mask = 0;
    for (int part = 0; part < 4; ++part) {
      // The unaligned load lets callers pass a pointer to any position in their buffer.
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + part * 16));
      // A comparison sets equal bytes to 0xFF and others to 0; OR-ing the eight results marks a
      // byte that equals at least one value.
      __m128i hits = _mm_cmpeq_epi8(chunk, targets[0]);
      for (std::size_t index = 1; index < ByteSetMasks::kMaxValues; ++index) {
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, targets[index]));
      }
      // movemask gathers the top bit of each of the 16 bytes, and the shift puts them in their
      // quarter: a hit at byte 5 of part 2 becomes bit 37.
      mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hits))} << (part * 16);
    }
    masks[block] = mask;
  }
}

#endif

#if PLENVIK_HAS_AVX2

// Compiled for AVX2 whatever the build's target; called only after the
// processor was asked.
__attribute__((target("avx2"))) void avx2Masks(const Values& values, const char* bytes,
                                               std::size_t blocks, std::uint64_t* masks) {
  __m256i targets[ByteSetMasks::kMaxValues];
  for (std::size_t index = 0; index < values.size(); ++index) {
    targets[index] = _mm256_set1_epi8(static_cast<char>(values[index]));
  }
  for (std::size_t block = 0; block < blocks; ++block) {
    const char* const at = bytes + block * ByteSetMasks::kBlockSize;
    std::uint64_t mask = 0;
    for (int part = 0; part < 2; ++part) {
      const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + part * 32));
      __m256i hits = _mm256_cmpeq_epi8(chunk, targets[0]);
      for (std::size_t index = 1; index < ByteSetMasks::kMaxValues; ++index) {
        hits = _mm256_or_si256(hits, _mm256_cmpeq_epi8(chunk, targets[index]));
      }
      // The cast to 32 unsigned bits must come before widening. A hit at byte 31 makes the int
      // from movemask negative, and sign extension would then set bits 32 to 63 as well.
      mask |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hits))} << (part * 32);
    }
    masks[block] = mask;
  }
}

// The static local asks the processor once; later calls return the remembered answer.
bool processorHasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

#endif

}  // namespace

bool byteScanKernelRuns(ByteScanKernel kernel) {
  switch (kernel) {
    case ByteScanKernel::kPlain:
      return true;
    case ByteScanKernel::kSse2:
#if PLENVIK_HAS_SSE2
      return true;
#else
      return false;
#endif
    case ByteScanKernel::kAvx2:
#if PLENVIK_HAS_AVX2
      return processorHasAvx2();
#else
      return false;
#endif
  }
  return false;
}

ByteScanKernel fastestByteScanKernel() {
  if (byteScanKernelRuns(ByteScanKernel::kAvx2)) return ByteScanKernel::kAvx2;
  if (byteScanKernelRuns(ByteScanKernel::kSse2)) return ByteScanKernel::kSse2;
  return ByteScanKernel::kPlain;
}

// An unavailable kernel is replaced here, so blockMasks can dispatch without asking the processor
// again.
ByteSetMasks::ByteSetMasks(std::span<const unsigned char> values, ByteScanKernel kernel)
    : kernel_(byteScanKernelRuns(kernel) ? kernel : ByteScanKernel::kPlain) {
  // Unused slots repeat the first value, which changes no mask.
  values_.fill(values.empty() ? 0 : values[0]);
  // Values past kMaxValues are left out of both forms alike, which keeps the table in step with
  // the vector kernels.
  for (std::size_t index = 0; index < values.size() && index < kMaxValues; ++index) {
    values_[index] = values[index];
    member_[values[index]] = true;
  }
}

void ByteSetMasks::blockMasks(const char* bytes, std::size_t blocks, std::uint64_t* masks) const {
  switch (kernel_) {
#if PLENVIK_HAS_AVX2
    case ByteScanKernel::kAvx2:
      avx2Masks(values_, bytes, blocks, masks);
      return;
#endif
#if PLENVIK_HAS_SSE2
    case ByteScanKernel::kSse2:
      sse2Masks(values_, bytes, blocks, masks);
      return;
#endif
    default:
      plainMasks(member_, bytes, blocks, masks);
      return;
  }
}

// Goes byte by byte because a vector load could read beyond length. The kBlockSize bound keeps the
// shift below 64. With '$' in the set, the three bytes "a$b" give mask 2.
std::uint64_t ByteSetMasks::tailMask(const char* bytes, std::size_t length) const {
  std::uint64_t mask = 0;
  for (std::size_t index = 0; index < length && index < kBlockSize; ++index) {
    mask |= std::uint64_t{member_[static_cast<unsigned char>(bytes[index])]} << index;
  }
  return mask;
}

}  // namespace plenvik
