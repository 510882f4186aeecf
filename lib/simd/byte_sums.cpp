#include "simd/byte_sums.h"

#include <array>
#include <cstring>

#include "simd/cpu.h"

#if PLENVIK_X86_KERNELS
#include <emmintrin.h>
#endif

namespace plenvik {

namespace {

// Eight bytes at a time: even and odd bytes add up in four 16-bit lanes, which
// are folded before any lane could overflow. The fold adds the lanes with
// masks, never with a multiply: a multiply would let the carries of the lower
// lanes run into the top one once the lanes hold large sums.
unsigned plainByteSum(const char* bytes, std::size_t length) {
  constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
  constexpr std::uint64_t kEvenLanes = 0x0000FFFF0000FFFFull;
  constexpr std::size_t kWordsPerFold = 128;  // 128 * 2 * 255 < 2^16
  const auto fold = [](std::uint64_t lanes) {
    const std::uint64_t pairs = (lanes & kEvenLanes) + ((lanes >> 16) & kEvenLanes);
    return (pairs & 0xFFFFFFFFu) + (pairs >> 32);
  };
  std::uint64_t sum = 0;
  std::uint64_t lanes = 0;
  std::size_t words = 0;
  std::size_t at = 0;
  for (; at + 8 <= length; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, sizeof word);
    lanes += (word & kEvenBytes) + ((word >> 8) & kEvenBytes);
    if (++words == kWordsPerFold) {
      sum += fold(lanes);
      lanes = 0;
      words = 0;
    }
  }
  sum += fold(lanes);
  for (; at < length; ++at) sum += static_cast<unsigned char>(bytes[at]);
  return static_cast<unsigned>(sum & 0xFFu);
}

#if PLENVIK_X86_KERNELS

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

#endif

constexpr std::size_t kKernelCount = 2;

// Index: ByteSumKernel. Filled at the first call, from one look at the
// processor.
const std::array<ByteSumFunction, kKernelCount>& runnableKernels() {
  static const std::array<ByteSumFunction, kKernelCount> kernels = [] {
    std::array<ByteSumFunction, kKernelCount> all{plainByteSum, nullptr};
#if PLENVIK_X86_KERNELS
    if (cpuFeatures().sse2) all[1] = sse2ByteSum;
#endif
    return all;
  }();
  return kernels;
}

}  // namespace

ByteSumFunction byteSumKernel(ByteSumKernel kernel) {
  const auto index = static_cast<std::size_t>(kernel);
  return index < kKernelCount ? runnableKernels()[index] : nullptr;
}

ByteSumKernel fastestByteSumKernel() {
  static const ByteSumKernel fastest =
      byteSumKernel(ByteSumKernel::kSse2) != nullptr ? ByteSumKernel::kSse2 : ByteSumKernel::kPlain;
  return fastest;
}

}  // namespace plenvik
