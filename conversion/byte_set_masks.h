// Finding the bytes of a small set of values many bytes at a time. The one
// place for processor-specific code: everything else sees bit masks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace plenvik {

// How the masks are computed. Every kernel gives the same masks; the plain one
// is compiled everywhere so that tests can hold the others against it.
enum class ByteScanKernel : std::uint8_t { kPlain, kSse2, kAvx2 };

// The fastest kernel that both this build and the running processor have.
ByteScanKernel fastestByteScanKernel();

// Whether `kernel` can run here.
bool byteScanKernelRuns(ByteScanKernel kernel);

class ByteSetMasks {
 public:
  static constexpr std::size_t kBlockSize = 64;
  static constexpr std::size_t kMaxValues = 8;

  // Looks for `values` (1 to kMaxValues bytes; repeats allowed; more are
  // ignored) with `kernel`, or with the plain kernel when that cannot run here.
  ByteSetMasks(std::span<const unsigned char> values, ByteScanKernel kernel);

  // For each of the `blocks` blocks of kBlockSize bytes at `bytes`, a mask
  // whose bit i is set when byte i of the block is one of the values. Reads
  // exactly blocks * kBlockSize bytes.
  void blockMasks(const char* bytes, std::size_t blocks, std::uint64_t* masks) const;

  // The mask of the `length` (< kBlockSize) bytes at `bytes`; reads only those.
  std::uint64_t tailMask(const char* bytes, std::size_t length) const;

 private:
  ByteScanKernel kernel_;
  std::array<unsigned char, kMaxValues> values_{};
  std::array<bool, 256> member_{};
};

}  // namespace plenvik
