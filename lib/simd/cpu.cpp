#include "simd/cpu.h"

namespace plenvik {

namespace {

CpuFeatures askProcessor() {
  CpuFeatures features;
#if PLENVIK_X86_KERNELS
  // The compiler's run-time library asks CPUID, and for AVX2 also whether
  // the system saves the upper halves of the registers (XGETBV).
  __builtin_cpu_init();
  features.sse2 = __builtin_cpu_supports("sse2") != 0;
  features.sse41 = features.sse2 && __builtin_cpu_supports("ssse3") != 0 &&
                   __builtin_cpu_supports("sse4.1") != 0;
  features.avx2 = features.sse41 && __builtin_cpu_supports("avx2") != 0;
#endif
  return features;
}

}  // namespace

const CpuFeatures& cpuFeatures() {
  static const CpuFeatures features = askProcessor();
  return features;
}

}  // namespace plenvik
