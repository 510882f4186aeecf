/*
 * Holds the mask kernels that can run here to the same answers on pseudo-random bytes. Set masks
 * are compared with the plain kernel's, frame masks with a separate definition that the plain
 * kernel must meet too, and batches with the same kernel's single-block calls. The generators have
 * fixed seeds, so a failure comes back on the next run.
 */
#include "simd/byte_masks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "testing/frame_masks_by_definition.h"

namespace plenvik {
namespace {

using namespace std::string_literals;

struct NamedKernels {
  std::string name;
  const ByteMaskKernels* kernels;
};

// Every kernel that this build and this processor run, the plain one first.
std::vector<NamedKernels> runnableKernels() {
  std::vector<NamedKernels> all;
  for (const auto& [name, kernel] :
       {std::pair{"plain", ByteScanKernel::kPlain}, std::pair{"SSE2", ByteScanKernel::kSse2},
        std::pair{"AVX2", ByteScanKernel::kAvx2}}) {
    // A null kernel is left out, so the tests pass on a processor without AVX2 by not trying it,
    // and the pointers in the list can be called unchecked.
    if (const ByteMaskKernels* kernels = byteMaskKernels(kernel)) all.push_back({name, kernels});
  }
  return all;
}

TEST(ByteMaskKernelsTest, EveryKernelFindsWhatThePlainKernelFinds) {
  std::mt19937_64 random(3);
  // The sets cover bytes that are negative as signed char, both sides of the sign boundary (0x7F
  // and 0x80), the zero byte, and a value given more than once.
  const std::vector<std::vector<unsigned char>> valueSets{
      {'$', '\r', ',', ' ', '\t', 0, 'e', 'E'}, {0xFF}, {0x80, 0x7F, 0}, {'a', 'a', 'a'}};
  const std::vector<NamedKernels> kernels = runnableKernels();
  std::string bytes(kMaskBlockSize * 40, '\0');
  for (const auto& values : valueSets) {
    ByteSet set;
    // Filling with the first value keeps ByteSet's rule for unused slots; left at zero, they would
    // make the vector kernels report zero bytes that `member` does not hold.
    set.values.fill(values[0]);
    for (std::size_t index = 0; index < values.size(); ++index) {
      set.values[index] = values[index];
      set.member[values[index]] = true;
    }
    for (int round = 0; round < 50; ++round) {
      for (char& byte : bytes) {
        // Even rounds take a value of the set and add 0 or 1, which gives many hits and near
        // misses; 0xFF plus 1 becomes 0 in the cast. Odd rounds use arbitrary bytes.
        byte = static_cast<char>(round % 2 == 0 ? values[random() % values.size()] + random() % 2
                                                : random());
      }
      std::vector<std::uint64_t> expected(40);
      genericByteMaskKernels().blockMasks(set, bytes.data(), 40, expected.data());
      for (const NamedKernels& kernel : kernels) {
        std::vector<std::uint64_t> masks(40);
        kernel.kernels->blockMasks(set, bytes.data(), 40, masks.data());
        EXPECT_EQ(masks, expected) << kernel.name << " kernel";
      }
    }
  }
}

TEST(ByteMaskKernelsTest, EveryKernelGivesTheFrameMasksAsDefined) {
  std::mt19937_64 random(11);
  // The s suffix keeps the characters after the embedded zero byte, where a conversion from a
  // plain literal would stop.
  const std::string alphabet = "\r\n,;+-0123456789.eE \t\0x\xFF\x80\x7F"s;
  const std::vector<NamedKernels> kernels = runnableKernels();
  std::string bytes(kMaskBlockSize + kFrameMaskLookAhead, '\0');
  for (int round = 0; round < 3000; ++round) {
    for (char& byte : bytes) {
      byte = round % 3 == 0 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
    }
    if (round % 100 == 0) bytes.assign(bytes.size(), '\xFF');
    // Odd rounds use a delimiter with the top bit set, to catch a kernel that mixes signed and
    // unsigned comparisons.
    const char delimiter = round % 2 == 0 ? ',' : '\xFF';
    const FrameByteMasks expected = testing::frameMasksByDefinition(bytes, '\r', delimiter);
    for (const NamedKernels& kernel : kernels) {
      ASSERT_TRUE(
          testing::sameMasks(kernel.kernels->frameMasks('\r', delimiter, bytes.data()), expected))
          << kernel.name << " kernel";
    }
  }
}

// A batch of blocks gives each block's masks, the lookahead of the last
// block read from the bytes after it.
TEST(ByteMaskKernelsTest, EveryKernelsBatchIsItsBlocksOneByOne) {
  std::mt19937_64 random(12);
  const std::string alphabet = "\r\n,+-0123456789.eE \t\0x\xFF"s;
  for (const NamedKernels& kernel : runnableKernels()) {
    for (std::size_t blocks = 1; blocks <= 5; ++blocks) {
      std::string bytes(blocks * kMaskBlockSize + kFrameMaskLookAhead, '\0');
      for (char& byte : bytes) byte = alphabet[random() % alphabet.size()];
      std::vector<FrameByteMasks> batch(blocks);
      kernel.kernels->frameMaskBlocks('\r', ',', bytes.data(), blocks, batch.data());
      for (std::size_t block = 0; block < blocks; ++block) {
        // The single-block call reads its lookahead from the following block, so a batch that
        // treated blocks as separate would differ at bytes 62 and 63.
        ASSERT_TRUE(testing::sameMasks(
            batch[block],
            kernel.kernels->frameMasks('\r', ',', bytes.data() + block * kMaskBlockSize)))
            << kernel.name << " kernel, block " << block << " of " << blocks;
      }
    }
  }
}

}  // namespace
}  // namespace plenvik
