/*
 * Chooses at run time among the plain, SSE2 and AVX2 mask kernels. Lookup, check and fastest
 * choice all go through one table that is built once, so their answers agree.
 */
#include "simd/byte_masks.h"

#include "simd/cpu.h"

namespace plenvik {

namespace {

constexpr std::size_t kKernelCount = 3;

// Index: ByteScanKernel. Filled at the first call, from one look at the
// processor.
const std::array<const ByteMaskKernels*, kKernelCount>& runnableKernels() {
  static const std::array<const ByteMaskKernels*, kKernelCount> kernels = [] {
    const CpuFeatures& cpu = cpuFeatures();
    // The order must follow the values of ByteScanKernel. A vector entry is null when the
    // processor lacks the instructions or the build lacks the kernels.
    return std::array<const ByteMaskKernels*, kKernelCount>{
        &genericByteMaskKernels(), cpu.sse2 ? sse2ByteMaskKernels() : nullptr,
        cpu.avx2 ? avx2ByteMaskKernels() : nullptr};
  }();
  return kernels;
}

}  // namespace

const ByteMaskKernels* byteMaskKernels(ByteScanKernel kernel) {
  return kernelFor(runnableKernels(), kernel);
}

bool byteScanKernelRuns(ByteScanKernel kernel) { return byteMaskKernels(kernel) != nullptr; }

ByteScanKernel fastestByteScanKernel() {
  static const auto fastest = fastestKernelIn<ByteScanKernel>(runnableKernels());
  return fastest;
}

}  // namespace plenvik
