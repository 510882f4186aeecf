/*
 * Holds the vector kernels and tailMask against the plain kernel's block masks on generated bytes
 * from a fixed seed, skipping kernels that cannot run here.
 */
#include "byte_set_masks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace plenvik {
namespace {

TEST(ByteSetMasksTest, EveryKernelGivesThePlainMasks) {
  std::mt19937_64 random(3);
  // The sets cover all eight slots in use, zero, bytes above 0x7F, where a signed char turns
  // negative, and repeated values.
  const std::vector<std::vector<unsigned char>> valueSets{
      {'$', '\r', ',', ' ', '\t', 0, 'e', 'E'}, {0xFF}, {0x80, 0x7F, 0}, {'a', 'a', 'a'}};
  std::string bytes(64 * 40, '\0');
  for (const auto& values : valueSets) {
    for (int round = 0; round < 50; ++round) {
      for (char& byte : bytes) {
        // Even rounds draw a set value or its successor, giving dense hits and near misses; odd
        // rounds draw arbitrary bytes.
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
      // Stops at 63, since shifting a 64-bit one by 64 is undefined.
      for (std::size_t length = 0; length < 64; ++length) {
        EXPECT_EQ(plain.tailMask(bytes.data(), length),
                  expected[0] & ((std::uint64_t{1} << length) - 1));
      }
    }
  }
}

}  // namespace
}  // namespace plenvik
