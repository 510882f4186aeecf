/*
 * Holds ByteBlock to two promises: content survives growth, and a cleared block reuses its
 * storage. The first test writes through reserveMore and grew, then rereads everything from byte
 * 0; the second uses append and clear and compares addresses.
 */
#include "scan/byte_block.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace plenvik {
namespace {

// A byte of the pattern that each block's content is checked against.
char patternByte(std::size_t index) {
  // The product alone repeats every 256 bytes; index / 4096 tells pages apart: byte 0 gives 0,
  // byte 4096 gives 1.
  return static_cast<char>((index * 131 + index / 4096) & 0xFF);
}

TEST(ByteBlockTest, KeepsItsContentWhileItGrows) {
  ByteBlock block;
  std::size_t written = 0;
  // Steps within the room, past its double and far past it.
  for (const std::size_t step : {std::size_t{1}, std::size_t{4095}, std::size_t{100} << 10,
                                 std::size_t{1}, std::size_t{3} << 20, std::size_t{5} << 20}) {
    // Capacity goes 1, 4096, 106496, then doubles to 212992 for a single byte; the last two steps
    // get exactly size plus step.
    char* const room = block.reserveMore(step);
    ASSERT_GE(block.capacity() - block.size(), step);
    for (std::size_t index = 0; index < step; ++index) room[index] = patternByte(written + index);
    block.grew(step);
    written += step;
    ASSERT_EQ(block.size(), written);
    for (std::size_t index = 0; index < written; ++index) {
      ASSERT_EQ(block.data()[index], patternByte(index)) << "byte " << index << " of " << written;
    }
  }
}

TEST(ByteBlockTest, ABlockUsedAgainKeepsItsRoom) {
  ByteBlock block;
  block.append(std::string(std::size_t{600} << 10, 'a'));
  const char* const room = block.data();
  const std::size_t capacity = block.capacity();
  for (int piece = 0; piece < 3; ++piece) {
    block.clear();
    block.append(std::string(std::size_t{600} << 10, static_cast<char>('b' + piece)));
    EXPECT_EQ(block.data(), room);
    EXPECT_EQ(block.capacity(), capacity);
    EXPECT_EQ(block.view(), std::string(std::size_t{600} << 10, static_cast<char>('b' + piece)));
  }
}

}  // namespace
}  // namespace plenvik
