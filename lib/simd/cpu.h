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

// Whether a file may hold AVX2 kernels: not where the build sets
// PLENVIK_NO_AVX2_KERNELS for it, as it does where the compiler does not align
// the stack for 32-byte vectors (mingw-w64's GCC), so that a spilled one would
// fault; the SSE2 kernels stand in there.
#if PLENVIK_X86_KERNELS && !defined(PLENVIK_NO_AVX2_KERNELS)
#define PLENVIK_AVX2_KERNELS 1
#define PLENVIK_AVX2 PLENVIK_TARGET("avx2")
#endif

#include <array>
#include <cstddef>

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

// An operation's kernels, one per instruction set in the order of its enum
// `Choice` (the plain kernel first, then each faster one), null where the
// processor runs none.

// The kernel for `choice`; null where the processor cannot run it, or for a
// choice beyond the table.
template <typename Choice, typename Kernel, std::size_t N>
Kernel kernelFor(const std::array<Kernel, N>& kernels, Choice choice) {
  const auto index = static_cast<std::size_t>(choice);
  return index < N ? kernels[index] : nullptr;
}

// The fastest choice that the processor runs: the last kernel that is there.
template <typename Choice, typename Kernel, std::size_t N>
Choice fastestKernelIn(const std::array<Kernel, N>& kernels) {
  std::size_t index = N - 1;
  while (index > 0 && kernels[index] == nullptr) --index;
  return static_cast<Choice>(index);
}

}  // namespace plenvik
