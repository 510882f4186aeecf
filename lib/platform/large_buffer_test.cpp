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

// Growing keeps every byte written before, from the heap to mapped memory
// and from one mapping to a larger one, the last byte of a huge page and
// the first of the next among them; grown memory takes writes to its end.
TEST(LargeBufferTest, GrowingKeepsTheBytes) {
  constexpr std::size_t kLarge = LargeBuffer::kLargeSize;
  struct Growth {
    const char* label;
    std::size_t from;
    std::size_t to;
  };
  const Growth growths[] = {
      {"heap to heap", 100, 5000},
      {"heap to mapped", 300000, kLarge},
      {"heap to mapped, past a page", kLarge - 1, 3 * kLarge + 7},
      {"mapped to mapped", kLarge, 2 * kLarge},
      {"mapped, part of a page, to mapped", kLarge + 4097, 5 * kLarge},
      {"no larger", 4 * kLarge, 4 * kLarge},
  };
  const auto byteAt = [](std::size_t i) { return std::byte((i * 7 + i / 4096) % 253); };
  for (const Growth& growth : growths) {
    LargeBuffer buffer(growth.from);
    for (std::size_t i = 0; i < growth.from; ++i) buffer.data()[i] = byteAt(i);
    buffer.grow(growth.to);
    ASSERT_EQ(buffer.size(), growth.to) << growth.label;
#if defined(__linux__)
    if (growth.to >= kLarge) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % kLarge, 0u) << growth.label;
    }
#endif
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < growth.from; ++i) wrong += buffer.data()[i] != byteAt(i);
    EXPECT_EQ(wrong, 0u) << growth.label;
    if (growth.to == growth.from) continue;
    for (std::size_t i = growth.from; i < growth.to; ++i) buffer.data()[i] = std::byte{0xFF};
    EXPECT_EQ(buffer.data()[growth.to - 1], std::byte{0xFF}) << growth.label;
    EXPECT_EQ(buffer.data()[growth.from - 1], byteAt(growth.from - 1)) << growth.label;
  }
}

}  // namespace
}  // namespace plenvik
