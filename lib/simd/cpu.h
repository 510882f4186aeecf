// The one question to the processor: which instruction sets the vector
// kernels may use. Every kernel choice in the library starts from here.
#pragma once

// Kernels for an instruction set beyond the build's own are compiled
// function by function with a target attribute (not with per-file flags,
// which would also change the inline functions the file takes from headers,
// and the linker may keep that copy for every caller). Only GCC and clang on
// x86 have them; elsewhere only the plain kernels are built.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define PLENVIK_X86_KERNELS 1
#define PLENVIK_TARGET(set) __attribute__((target(set)))
#endif

namespace plenvik {

struct CpuFeatures {
  bool sse2 = false;
  bool sse41 = false;  // with the SSSE3 that comes before it
  bool avx2 = false;   // and a system that keeps the 256-bit registers
};

// What the running processor offers. The first call asks it; every call
// gives that answer (the processor does not change under a running program).
// All false where this build has no kernels for it.
const CpuFeatures& cpuFeatures();

}  // namespace plenvik
