/*
 * Finds where a pair of bytes starts, with a plain kernel defined here and SSE2 and AVX2 ones
 * obtained through their getters. Requests by name and the fastest choice share one table, built
 * once.
 */
#include "simd/byte_pairs.h"

#include <array>

#include "simd/cpu.h"

namespace plenvik {

namespace {

// Pairs may overlap: searching "aaa" for 'a', 'a' sets bits 0 and 1. The last start, 63, may need
// byte 64.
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
    // Listed in the order of BytePairKernel, whose values are the indexes; null marks a kernel
    // that cannot run.
    return std::array<BytePairMask, kKernelCount>{plainBytePairMask,
                                                  cpu.sse2 ? sse2BytePairMask() : nullptr,
                                                  cpu.avx2 ? avx2BytePairMask() : nullptr};
  }();
  return kernels;
}

}  // namespace

BytePairMask bytePairMask(BytePairKernel kernel) { return kernelFor(runnableKernels(), kernel); }

BytePairKernel fastestBytePairKernel() {
  static const auto fastest = fastestKernelIn<BytePairKernel>(runnableKernels());
  return fastest;
}

}  // namespace plenvik
