#include "delimited/byte_set_masks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

namespace plenvik {
namespace {

using namespace std::string_literals;

TEST(ByteSetMasksTest, EveryKernelGivesThePlainMasks) {
  std::mt19937_64 random(3);
  const std::vector<std::vector<unsigned char>> valueSets{
      {'$', '\r', ',', ' ', '\t', 0, 'e', 'E'}, {0xFF}, {0x80, 0x7F, 0}, {'a', 'a', 'a'}};
  std::string bytes(64 * 40, '\0');
  for (const auto& values : valueSets) {
    for (int round = 0; round < 50; ++round) {
      for (char& byte : bytes) {
        byte = static_cast<char>(round % 2 == 0 ? values[random() % values.size()] + random() % 2
                                                : random());
      }
      const ByteSetMasks plain(values, ByteScanKernel::kPlain);
      std::vector<std::uint64_t> expected(40);
      plain.blockMasks(bytes.data(), 40, expected.data());
      for (const ByteScanKernel kernel : {ByteScanKernel::kSse2, ByteScanKernel::kAvx2}) {
        if (!byteScanKernelRuns(kernel)) continue;
        std::vector<std::uint64_t> masks(40);
        ByteSetMasks(values, kernel).blockMasks(bytes.data(), 40, masks.data());
        EXPECT_EQ(masks, expected) << "kernel " << static_cast<int>(kernel);
      }
      for (std::size_t length = 0; length < 64; ++length) {
        EXPECT_EQ(plain.tailMask(bytes.data(), length),
                  expected[0] & ((std::uint64_t{1} << length) - 1));
      }
    }
  }
}

// The frame masks from their definitions, one byte at a time.
FrameByteMasks frameMasksByDefinition(std::string_view bytes, char terminatorStart,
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
    if (byte == ' ' || byte == '\t' || byte == '\0' || byte == 'e' || byte == 'E') {
      masks.special |= bit;
    }
    if (byte == delimiter) {
      masks.delimiter |= bit;
      if (!nonZeroDigit(at + 1) && !(sign(at + 1) && nonZeroDigit(at + 2))) masks.openField |= bit;
    }
  }
  return masks;
}

::testing::AssertionResult sameMasks(const FrameByteMasks& actual, const FrameByteMasks& expected) {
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

TEST(FrameMaskFinderTest, EveryKernelGivesTheMasksAsDefined) {
  std::mt19937_64 random(11);
  const std::string alphabet = "\r\n,;+-0123456789.eE \t\0x\xFF\x80\x7F"s;
  std::string bytes(66, '\0');
  for (int round = 0; round < 3000; ++round) {
    for (char& byte : bytes) {
      byte = round % 3 == 0 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
    }
    if (round % 100 == 0) bytes.assign(66, '\xFF');
    const char delimiter = round % 2 == 0 ? ',' : '\xFF';
    const FrameByteMasks expected = frameMasksByDefinition(bytes, '\r', delimiter);
    for (const ByteScanKernel kernel :
         {ByteScanKernel::kPlain, ByteScanKernel::kSse2, ByteScanKernel::kAvx2}) {
      if (!byteScanKernelRuns(kernel)) continue;
      const FrameMaskFinder finder('\r', delimiter, kernel);
      SCOPED_TRACE("kernel " + std::to_string(static_cast<int>(kernel)));
      ASSERT_TRUE(sameMasks(finder.block(bytes.data()), expected));
      // A tail sees only its own bytes: a delimiter whose field starts past
      // them is open.
      for (std::size_t length = 0; length <= bytes.size(); ++length) {
        FrameByteMasks shortened =
            frameMasksByDefinition(std::string_view(bytes).substr(0, length), '\r', delimiter);
        ASSERT_TRUE(sameMasks(finder.tail(bytes.data(), length), shortened)) << "length " << length;
      }
    }
  }
}

TEST(CopyReplacingByteTest, GivesWhatAPlainReplacingCopyGives) {
  std::mt19937_64 random(5);
  std::string from(300, '\0');
  for (int round = 0; round < 20; ++round) {
    for (char& byte : from) byte = round == 0 ? '\xFF' : static_cast<char>(",a\xFF"[random() % 3]);
    for (std::size_t offset = 0; offset < 17; ++offset) {
      for (std::size_t length = 0; offset + length <= from.size(); ++length) {
        std::string expected(length + 2, '#');
        std::replace_copy(from.begin() + offset, from.begin() + offset + length,
                          expected.begin() + 1, '\xFF', ',');
        std::string actual(length + 2, '#');
        copyReplacingByte(actual.data() + 1, from.data() + offset, length, '\xFF', ',');
        ASSERT_EQ(actual, expected) << "offset " << offset << ", length " << length;
      }
    }
  }
}

}  // namespace
}  // namespace plenvik
