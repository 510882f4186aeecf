// The frame masks from their definitions, one byte at a time: what the
// frame-mask kernels and FrameMaskFinder's tails are held against.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <string_view>

#include <gtest/gtest.h>

#include "simd/byte_masks.h"

namespace plenvik::testing {

// The masks of the first (at most 64) bytes of `bytes`; a delimiter's field
// start is looked for within `bytes` only.
inline FrameByteMasks frameMasksByDefinition(std::string_view bytes, char terminatorStart,
                                             char delimiter) {
  const auto nonZeroDigit = [&](std::size_t at) {
    return at < bytes.size() && bytes[at] >= '1' && bytes[at] <= '9';
  };
  const auto sign = [&](std::size_t at) {
    return at < bytes.size() && (bytes[at] == '+' || bytes[at] == '-');
  };
  FrameByteMasks masks;
  for (std::size_t at = 0; at < std::min<std::size_t>(bytes.size(), 64); ++at) {
    const std::uint64_t bit = std::uint64_t{1} << at;
    const char byte = bytes[at];
    if (byte == terminatorStart) masks.terminatorStart |= bit;
    if (byte == ' ' || byte == '\t' || byte == '\0' || byte == 'e' || byte == 'E' || byte == '\r' ||
        byte == '\n') {
      masks.special |= bit;
    }
    if (byte == delimiter) {
      masks.delimiter |= bit;
      if (!nonZeroDigit(at + 1) && !(sign(at + 1) && nonZeroDigit(at + 2))) masks.openField |= bit;
    }
  }
  return masks;
}

inline ::testing::AssertionResult sameMasks(const FrameByteMasks& actual,
                                            const FrameByteMasks& expected) {
  if (actual.terminatorStart == expected.terminatorStart &&
      actual.delimiter == expected.delimiter && actual.special == expected.special &&
      actual.openField == expected.openField) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << std::hex << "terminator " << actual.terminatorStart << "/" << expected.terminatorStart
         << ", delimiter " << actual.delimiter << "/" << expected.delimiter << ", special "
         << actual.special << "/" << expected.special << ", open " << actual.openField << "/"
         << expected.openField;
}

}  // namespace plenvik::testing
