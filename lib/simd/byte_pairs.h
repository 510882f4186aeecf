// Where a pair of byte values starts, 64 starts at a time: the first step of
// a search for a header of two or more bytes. One kernel per instruction set;
// the choice among them is made once, and callers keep the function pointer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plenvik {

// Which kernel finds the pairs. Every kernel gives the same masks; the plain
// one runs everywhere, so that tests can hold the others against it.
enum class BytePairKernel : std::uint8_t { kPlain, kSse2, kAvx2 };

inline constexpr std::size_t kPairBlockSize = 64;

// Bit i of the result is set when bytes[i] == first and bytes[i + 1] ==
// second, for i < kPairBlockSize. Reads exactly kPairBlockSize + 1 bytes.
using BytePairMask = std::uint64_t (*)(unsigned char first, unsigned char second,
                                       const char* bytes);

// The kernel of `kernel`, or null when this build or this processor cannot
// run it. The processor is asked once, at the first call.
BytePairMask bytePairMask(BytePairKernel kernel);

// The fastest kernel that both this build and the running processor have.
BytePairKernel fastestBytePairKernel();

// Each instruction set's kernel as built, whatever the processor: null where
// the build has none. Only bytePairMask, which asks the processor first, hands
// them out.
BytePairMask sse2BytePairMask();
BytePairMask avx2BytePairMask();

}  // namespace plenvik
