/*
 * Holds the mask classes and the inline copy and field helpers against simple references: a block
 * mask cut short, masks made by definition, std::replace_copy and a byte-by-byte walk. Inputs are
 * random but come from fixed seeds, so a failing round comes back on the next run. Many bytes are
 * drawn from the few values that matter, since purely random ones would seldom hit them.
 */
#include "delimited/byte_set_masks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "testing/frame_masks_by_definition.h"

namespace plenvik {
namespace {

using namespace std::string_literals;

// The kernels themselves are held against the plain one in
// simd/byte_masks_test.cpp; here, what the classes add around them.

TEST(ByteSetMasksTest, TailMaskIsTheBlockMaskCutShort) {
  std::mt19937_64 random(3);
  const std::vector<std::vector<unsigned char>> valueSets{
      {'$', '\r', ',', ' ', '\t', 0, 'e', 'E'}, {0xFF}, {0x80, 0x7F, 0}, {'a', 'a', 'a'}};
  std::string bytes(64, '\0');
  for (const auto& values : valueSets) {
    for (int round = 0; round < 50; ++round) {
      for (char& byte : bytes) {
        // Even rounds mix values of the set with their successors, so that hits and near misses
        // lie side by side; 0xFF plus 1 is cut to 0 by the cast. Odd rounds take any byte.
        byte = static_cast<char>(round % 2 == 0 ? values[random() % values.size()] + random() % 2
                                                : random());
      }
      for (const ByteScanKernel kernel :
           {ByteScanKernel::kPlain, ByteScanKernel::kSse2, ByteScanKernel::kAvx2}) {
        // Without this skip the constructor would fall back to the plain kernel, and the pass
        // would only repeat that one under another name.
        if (!byteScanKernelRuns(kernel)) continue;
        const ByteSetMasks masks(values, kernel);
        std::uint64_t block = 0;
        masks.blockMasks(bytes.data(), 1, &block);
        for (std::size_t length = 0; length < 64; ++length) {
          ASSERT_EQ(masks.tailMask(bytes.data(), length),
                    block & ((std::uint64_t{1} << length) - 1))
              << "kernel " << static_cast<int>(kernel) << ", length " << length;
        }
      }
    }
  }
}

TEST(FrameMaskFinderTest, EveryKernelGivesTheMasksAsDefined) {
  std::mt19937_64 random(11);
  // The s suffix makes a std::string of the literal's full length; as a plain C string it would
  // end at the embedded zero byte and lose the values after it.
  const std::string alphabet = "\r\n,;+-0123456789.eE \t\0x\xFF\x80\x7F"s;
  std::string bytes(66, '\0');
  for (int round = 0; round < 3000; ++round) {
    for (char& byte : bytes) {
      byte = round % 3 == 0 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
    }
    // These rounds are even, so the delimiter below is a comma and a block full of 0xFF is
    // ordinary text throughout.
    if (round % 100 == 0) bytes.assign(66, '\xFF');
    const char delimiter = round % 2 == 0 ? ',' : '\xFF';
    const FrameByteMasks expected = testing::frameMasksByDefinition(bytes, '\r', delimiter);
    for (const ByteScanKernel kernel :
         {ByteScanKernel::kPlain, ByteScanKernel::kSse2, ByteScanKernel::kAvx2}) {
      if (!byteScanKernelRuns(kernel)) continue;
      const FrameMaskFinder finder('\r', delimiter, kernel);
      SCOPED_TRACE("kernel " + std::to_string(static_cast<int>(kernel)));
      ASSERT_TRUE(testing::sameMasks(finder.block(bytes.data()), expected));
      // A tail sees only its own bytes: a delimiter whose field starts past
      // them is open.
      for (std::size_t length = 0; length <= bytes.size(); ++length) {
        // The definition is applied to the shortened text itself, not cut from the full masks,
        // because a missing field start changes the verdict on the delimiter before it. Lengths
        // from 64 up keep the whole block and vary only what follows it.
        FrameByteMasks shortened = testing::frameMasksByDefinition(
            std::string_view(bytes).substr(0, length), '\r', delimiter);
        ASSERT_TRUE(testing::sameMasks(finder.tail(bytes.data(), length), shortened))
            << "length " << length;
      }
    }
  }
}

TEST(CopyReplacingByteTest, GivesWhatAPlainReplacingCopyGives) {
  std::mt19937_64 random(5);
  std::string from(300, '\0');
  for (int round = 0; round < 20; ++round) {
    for (char& byte : from) byte = round == 0 ? '\xFF' : static_cast<char>(",a\xFF"[random() % 3]);
    // Seventeen starting places in a row take the source through every alignment to 16 bytes.
    for (std::size_t offset = 0; offset < 17; ++offset) {
      for (std::size_t length = 0; offset + length <= from.size(); ++length) {
        // One guard byte stands on each side of the copy, so a write just before or just after the
        // target shows as a changed '#'.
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

// Fields of every length from every place, ended by a delimiter, by the
// end, or by the bytes that may be read, among bytes of every value.
TEST(MeasureFieldTest, GivesWhatAPlainWalkGives) {
  std::mt19937_64 random(11);
  std::string bytes(80, '\0');
  for (int round = 0; round < 60; ++round) {
    for (char& byte : bytes) {
      byte = round == 0 ? '\xFF' : static_cast<char>("0.,0.1\xFF\0"[random() % 8]);
    }
    for (std::size_t from = 0; from < 40; ++from) {
      for (std::size_t end = from; end <= from + 30; ++end) {
        // With fewer than 16 readable bytes from the field on, measureField walks byte by byte;
        // with more it can load a vector, which may then hold bytes past the field's end.
        for (const std::size_t readable : {end, end + 1, end + 15, std::size_t{80}}) {
          if (readable > bytes.size()) continue;
          // Only what may be read is kept, so that a read past it shows.
          const std::string held = bytes.substr(0, readable);
          // The flag starts true, so an empty field counts as zeros and points only. The vector
          // path agrees: at length 0 its mask of inside bytes is 0, and 0 equals 0.
          FieldExtent plain;
          while (from + plain.length < end && held[from + plain.length] != ',') {
            const char byte = held[from + plain.length++];
            plain.zerosAndPoints = plain.zerosAndPoints && (byte == '0' || byte == '.');
          }
          const FieldExtent measured =
              measureField(held.data() + from, held.data() + end, held.data() + held.size(), ',');
          ASSERT_EQ(measured.length, plain.length) << "from " << from << ", end " << end;
          ASSERT_EQ(measured.zerosAndPoints, plain.zerosAndPoints)
              << "from " << from << ", end " << end;
        }
      }
    }
  }
}

}  // namespace
}  // namespace plenvik
