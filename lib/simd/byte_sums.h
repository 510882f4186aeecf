// The byte sums that binary frames' checksum bytes complete, one kernel per
// instruction set. The choice among them is made once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plenvik {

// Which kernel sums. Every kernel gives the same sums; the plain one runs
// everywhere, so that tests can hold the others against it.
enum class ByteSumKernel : std::uint8_t { kPlain, kSse2 };

// The sum of the `length` bytes at `bytes`, as unsigned values, modulo 256.
// Exact for every length and content; reads only [bytes, bytes + length).
using ByteSumFunction = unsigned (*)(const char* bytes, std::size_t length);

// The kernel of `kernel`, or null when this build or this processor cannot
// run it. The processor is asked once, at the first call.
ByteSumFunction byteSumKernel(ByteSumKernel kernel);

// The fastest kernel that both this build and the running processor have.
ByteSumKernel fastestByteSumKernel();

// The plain kernel, which the others take for spans too short for them.
unsigned plainByteSum(const char* bytes, std::size_t length);
// The SSE2 kernel as built, whatever the processor: null where the build has
// none. Only byteSumKernel, which asks the processor first, hands it out.
ByteSumFunction sse2ByteSumKernel();

}  // namespace plenvik
