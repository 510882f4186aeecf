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
    return std::array<const ByteMaskKernels*, kKernelCount>{
        &genericByteMaskKernels(), cpu.sse2 ? sse2ByteMaskKernels() : nullptr,
        cpu.avx2 ? avx2ByteMaskKernels() : nullptr};
  }();
  return kernels;
}

}  // namespace

const ByteMaskKernels* byteMaskKernels(ByteScanKernel kernel) {
  const auto index = static_cast<std::size_t>(kernel);
  return index < kKernelCount ? runnableKernels()[index] : nullptr;
}

bool byteScanKernelRuns(ByteScanKernel kernel) { return byteMaskKernels(kernel) != nullptr; }

ByteScanKernel fastestByteScanKernel() {
  static const ByteScanKernel fastest =
      byteScanKernelRuns(ByteScanKernel::kAvx2)   ? ByteScanKernel::kAvx2
      : byteScanKernelRuns(ByteScanKernel::kSse2) ? ByteScanKernel::kSse2
                                                  : ByteScanKernel::kPlain;
  return fastest;
}

}  // namespace plenvik
