#include "simd/byte_pairs.h"

#include <array>

#include "simd/cpu.h"

namespace plenvik {

namespace {

std::uint64_t plainBytePairMask(unsigned char first, unsigned char second, const char* bytes) {
  std::uint64_t mask = 0;
  for (std::size_t at = 0; at < kPairBlockSize; ++at) {
    const bool pair = static_cast<unsigned char>(bytes[at]) == first &&
                      static_cast<unsigned char>(bytes[at + 1]) == second;
    mask |= std::uint64_t{pair} << at;
  }
  return mask;
}

constexpr std::size_t kKernelCount = 3;

// Index: BytePairKernel. Filled at the first call, from one look at the
// processor.
const std::array<BytePairMask, kKernelCount>& runnableKernels() {
  static const std::array<BytePairMask, kKernelCount> kernels = [] {
    const CpuFeatures& cpu = cpuFeatures();
    return std::array<BytePairMask, kKernelCount>{plainBytePairMask,
                                                  cpu.sse2 ? sse2BytePairMask() : nullptr,
                                                  cpu.avx2 ? avx2BytePairMask() : nullptr};
  }();
  return kernels;
}

}  // namespace

BytePairMask bytePairMask(BytePairKernel kernel) {
  const auto index = static_cast<std::size_t>(kernel);
  return index < kKernelCount ? runnableKernels()[index] : nullptr;
}

BytePairKernel fastestBytePairKernel() {
  static const BytePairKernel fastest =
      bytePairMask(BytePairKernel::kAvx2) != nullptr   ? BytePairKernel::kAvx2
      : bytePairMask(BytePairKernel::kSse2) != nullptr ? BytePairKernel::kSse2
                                                       : BytePairKernel::kPlain;
  return fastest;
}

}  // namespace plenvik
