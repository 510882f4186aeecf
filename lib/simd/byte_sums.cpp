#include "simd/byte_sums.h"

#include <array>
#include <cstring>

#include "simd/cpu.h"

namespace plenvik {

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

namespace {

constexpr std::size_t kKernelCount = 2;

// Index: ByteSumKernel. Filled at the first call, from one look at the
// processor.
const std::array<ByteSumFunction, kKernelCount>& runnableKernels() {
  static const std::array<ByteSumFunction, kKernelCount> kernels = [] {
    return std::array<ByteSumFunction, kKernelCount>{
        plainByteSum, cpuFeatures().sse2 ? sse2ByteSumKernel() : nullptr};
  }();
  return kernels;
}

}  // namespace

ByteSumFunction byteSumKernel(ByteSumKernel kernel) { return kernelFor(runnableKernels(), kernel); }

ByteSumKernel fastestByteSumKernel() {
  static const auto fastest = fastestKernelIn<ByteSumKernel>(runnableKernels());
  return fastest;
}

}  // namespace plenvik
