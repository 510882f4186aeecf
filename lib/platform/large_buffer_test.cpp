#include "plenvik/large_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace plenvik {
namespace {

// Every size holds its bytes, the first and the last among them, and keeps
// them through a move; large ones are whole huge pages on Linux.
TEST(LargeBufferTest, HoldsEveryByteThroughMoves) {
  const std::size_t sizes[] = {1,
                               4096,
                               LargeBuffer::kLargeSize - 1,
                               LargeBuffer::kLargeSize,
                               LargeBuffer::kLargeSize + 1,
                               3 * LargeBuffer::kLargeSize + 12345};
  for (const std::size_t size : sizes) {
    LargeBuffer buffer(size);
    ASSERT_NE(buffer.data(), nullptr) << size;
    EXPECT_EQ(buffer.size(), size);
    for (std::size_t i = 0; i < size; i += 4093) buffer.data()[i] = std::byte(i % 251);
    buffer.data()[size - 1] = std::byte{0x5A};
#if defined(__linux__)
    if (size >= LargeBuffer::kLargeSize) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % LargeBuffer::kLargeSize, 0u);
    }
#endif
    LargeBuffer moved(std::move(buffer));
    EXPECT_EQ(buffer.data(), nullptr);
    LargeBuffer assigned(1);
    assigned = std::move(moved);
    ASSERT_EQ(assigned.size(), size);
    for (std::size_t i = 0; i + 1 < size; i += 4093) {
      EXPECT_EQ(assigned.data()[i], std::byte(i % 251)) << size << " at " << i;
    }
    EXPECT_EQ(assigned.data()[size - 1], std::byte{0x5A}) << size;
  }
}

}  // namespace
}  // namespace plenvik
