// The vector kernels behind the delimited scan: bit masks of the bytes that
// matter, 64 bytes at a time, one set of kernels per instruction set. The
// choice among them is made once; callers keep the function pointers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace plenvik {

// Which kernels compute the masks. Every kernel gives the same masks; the
// plain one runs everywhere, so that tests can hold the others against it.
enum class ByteScanKernel : std::uint8_t { kPlain, kSse2, kAvx2 };

inline constexpr std::size_t kMaskBlockSize = 64;
inline constexpr std::size_t kMaxByteSetValues = 10;
// frameMasks looks this far past its block, for the start of the last fields.
inline constexpr std::size_t kFrameMaskLookAhead = 2;

// The byte values looked for, in the two forms the kernels want.
struct ByteSet {
  // 1 to kMaxByteSetValues values; unused slots repeat the first, which
  // changes no mask.
  std::array<unsigned char, kMaxByteSetValues> values{};
  std::array<bool, 256> member{};
};

// What matters about each byte of a delimited frame, for 64 bytes at a time:
// bit i of each mask describes byte i.
struct FrameByteMasks {
  std::uint64_t terminatorStart = 0;  // the terminator's first byte
  std::uint64_t delimiter = 0;
  std::uint64_t special = 0;  // blank, tab, zero byte, 'e', 'E', CR or LF
  // A delimiter whose following field may read as zero: the byte after it is
  // not a non-zero digit, nor a sign followed by one.
  std::uint64_t openField = 0;
};

// One instruction set's kernels.
struct ByteMaskKernels {
  // For each of the `blocks` blocks of kMaskBlockSize bytes at `bytes`, a
  // mask whose bit i is set when byte i of the block is in `set`. Reads
  // exactly blocks * kMaskBlockSize bytes.
  void (*blockMasks)(const ByteSet& set, const char* bytes, std::size_t blocks,
                     std::uint64_t* masks);
  // The frame masks of the kMaskBlockSize bytes at `bytes`; reads
  // kFrameMaskLookAhead bytes more.
  FrameByteMasks (*frameMasks)(char terminatorStart, char delimiter, const char* bytes);
  // frameMasks of each of the `blocks` blocks at `bytes`, into `masks`: one
  // call, and the kernel's constants made once, for a stretch of frames.
  // Reads blocks * kMaskBlockSize + kFrameMaskLookAhead bytes.
  void (*frameMaskBlocks)(char terminatorStart, char delimiter, const char* bytes,
                          std::size_t blocks, FrameByteMasks* masks);
};

// The kernels of `kernel`, or null when this build or this processor cannot
// run them. The processor is asked once, at the first call.
const ByteMaskKernels* byteMaskKernels(ByteScanKernel kernel);

// Whether `kernel` can run here.
bool byteScanKernelRuns(ByteScanKernel kernel);

// The fastest kernel that both this build and the running processor have.
ByteScanKernel fastestByteScanKernel();

// Each instruction set's kernels as built, whatever the processor: null where
// the build has none. Only byteMaskKernels, which asks the processor first,
// hands them out.
const ByteMaskKernels& genericByteMaskKernels();
const ByteMaskKernels* sse2ByteMaskKernels();
const ByteMaskKernels* avx2ByteMaskKernels();

}  // namespace plenvik
