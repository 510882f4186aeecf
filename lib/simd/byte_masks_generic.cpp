// The plain kernels: one byte at a time, on any processor. The others are
// held against these.
#include "simd/byte_masks.h"

namespace plenvik {

namespace {

// Looks each byte up in `set.member`, where the vector kernels compare with `set.values`. The
// masks agree only if both forms of the set name the same bytes.
void genericBlockMasks(const ByteSet& set, const char* bytes, std::size_t blocks,
                       std::uint64_t* masks) {
  for (std::size_t block = 0; block < blocks; ++block) {
    const char* const at = bytes + block * kMaskBlockSize;
    std::uint64_t mask = 0;
    for (std::size_t index = 0; index < kMaskBlockSize; ++index) {
      // A plain char may be signed, so without the cast byte 0xFF would index the table at -1. The
      // widening to 64 bits must come before the shift, which goes up to 63.
      mask |= std::uint64_t{set.member[static_cast<unsigned char>(at[index])]} << index;
    }
    masks[block] = mask;
  }
}

// The cast back to unsigned char makes bytes below '1' wrap to large values: '0' gives 255, '9'
// gives 8, so one comparison checks both ends.
bool isNonZeroDigitByte(unsigned char byte) { return static_cast<unsigned char>(byte - '1') < 9; }

bool isSpecialFrameByte(unsigned char byte) {
  return byte == ' ' || byte == '\t' || byte == 0 || byte == 'e' || byte == 'E' || byte == '\r' ||
         byte == '\n';
}

bool isSignByte(unsigned char byte) { return byte == '+' || byte == '-'; }

FrameByteMasks genericFrameMasks(char terminatorStart, char delimiter, const char* bytes) {
  FrameByteMasks masks;
  for (std::size_t index = 0; index < kMaskBlockSize; ++index) {
    const auto byte = static_cast<unsigned char>(bytes[index]);
    const std::uint64_t bit = std::uint64_t{1} << index;
    if (byte == static_cast<unsigned char>(terminatorStart)) masks.terminatorStart |= bit;
    if (isSpecialFrameByte(byte)) masks.special |= bit;
    // The terminator and special bits are set before this point because they apply to any byte; a
    // tab used as the delimiter is marked both special and delimiter.
    if (byte != static_cast<unsigned char>(delimiter)) continue;
    masks.delimiter |= bit;
    const auto next = static_cast<unsigned char>(bytes[index + 1]);
    const auto afterNext = static_cast<unsigned char>(bytes[index + 2]);
    // After a delimiter, "-5" leaves the field closed, but "-0" and "-," leave it open, as a sign
    // alone settles nothing.
    if (!isNonZeroDigitByte(next) && !(isSignByte(next) && isNonZeroDigitByte(afterNext))) {
      masks.openField |= bit;
    }
  }
  return masks;
}

void genericFrameMaskBlocks(char terminatorStart, char delimiter, const char* bytes,
                            std::size_t blocks, FrameByteMasks* masks) {
  for (std::size_t block = 0; block < blocks; ++block) {
    masks[block] = genericFrameMasks(terminatorStart, delimiter, bytes + block * kMaskBlockSize);
  }
}

constexpr ByteMaskKernels kGenericKernels{genericBlockMasks, genericFrameMasks,
                                          genericFrameMaskBlocks};

}  // namespace

const ByteMaskKernels& genericByteMaskKernels() { return kGenericKernels; }

}  // namespace plenvik
