/*
 * Builds 64-bit masks that mark the wanted bytes of a block, either those of a value set or those
 * that shape frames. Both constructors settle on a kernel once, and the inline calls then go
 * straight to its functions. The ends of input too short for a block are handled here, without
 * reading past the given length.
 */
#include "delimited/byte_set_masks.h"

#include <algorithm>
#include <cstring>

namespace plenvik {

namespace {

// The kernels of `kernel`, or the plain ones when it cannot run here.
const ByteMaskKernels& kernelsOrPlain(ByteScanKernel kernel) {
  const ByteMaskKernels* const kernels = byteMaskKernels(kernel);
  return kernels != nullptr ? *kernels : *byteMaskKernels(ByteScanKernel::kPlain);
}

}  // namespace

ByteSetMasks::ByteSetMasks(std::span<const unsigned char> values, ByteScanKernel kernel)
    : blockMasks_(kernelsOrPlain(kernel).blockMasks) {
  // Unused slots repeat the first value, which changes no mask.
  set_.values.fill(values.empty() ? 0 : values[0]);
  for (std::size_t index = 0; index < values.size() && index < kMaxValues; ++index) {
    set_.values[index] = values[index];
    set_.member[values[index]] = true;
  }
}

std::uint64_t ByteSetMasks::tailMask(const char* bytes, std::size_t length) const {
  std::uint64_t mask = 0;
  for (std::size_t index = 0; index < length && index < kBlockSize; ++index) {
    // The cast keeps a byte such as 0xFF from indexing at -1 where char is signed, and the flag is
    // widened first because a shift by 40, say, does not fit an int.
    mask |= std::uint64_t{set_.member[static_cast<unsigned char>(bytes[index])]} << index;
  }
  return mask;
}

FrameMaskFinder::FrameMaskFinder(char terminatorStart, char delimiter, ByteScanKernel kernel)
    : frameMasks_(kernelsOrPlain(kernel).frameMasks),
      frameMaskBlocks_(kernelsOrPlain(kernel).frameMaskBlocks),
      terminatorStart_(terminatorStart),
      delimiter_(delimiter),
      padding_('x') {
  // Padding must look like ordinary text that settles no field.
  for (const char candidate : {'x', 'y', 'z'}) {
    if (candidate != terminatorStart && candidate != delimiter) {
      padding_ = candidate;
      break;
    }
  }
}

FrameByteMasks FrameMaskFinder::tail(const char* bytes, std::size_t length) const {
  std::array<char, kBlockSize + kLookAhead> padded;
  padded.fill(padding_);
  const std::size_t held = std::min(length, padded.size());
  if (held > 0) std::memcpy(padded.data(), bytes, held);
  FrameByteMasks masks = block(padded.data());
  if (length < kBlockSize) {
    // Drops the bits of the padding: length 3 keeps bits 0 to 2, length 0 keeps none. A whole
    // block must skip this, as a shift by 64 is undefined.
    const std::uint64_t inside = (std::uint64_t{1} << length) - 1;
    masks.terminatorStart &= inside;
    masks.delimiter &= inside;
    masks.special &= inside;
    masks.openField &= inside;
  }
  return masks;
}

}  // namespace plenvik
