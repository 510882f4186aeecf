#include "sinks/block_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <ostream>
#include <thread>
#include <vector>

#include "testing/test_support.h"

namespace plenvik {
namespace {

Description oneColumn() {
  Description description;
  ColumnDescription column;
  column.valueClass = ValueClass::kUInt64;
  description.columns.push_back(column);
  return description;
}

// What the write function saw of one block.
struct Written {
  std::vector<std::uint64_t> values;
  bool last = false;
  std::thread::id thread;
};

std::vector<std::uint64_t> valuesOf(const RowBlock& block) {
  std::vector<std::uint64_t> values(block.rows());
  std::memcpy(values.data(), block.columnData(0), values.size() * sizeof(std::uint64_t));
  return values;
}

// Appends `rows` rows, numbered on from `next`, in blocks of up to five.
void fill(BlockWriter& writer, std::uint64_t rows, std::uint64_t& next) {
  RowBlock five(oneColumn(), 5);
  for (std::uint64_t row = 0; row < rows; ++row) {
    std::memcpy(five.columnData(0) + five.rows() * sizeof next, &next, sizeof next);
    ++next;
    five.addRow();
    if (five.full() || row + 1 == rows) {
      writer.append(five);
      five.clear();
    }
  }
}

struct RowsCase {
  const char* label;
  std::uint64_t rows;  // in blocks of three
};

void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.label; }

class BlockWriterRowsTest : public ::testing::TestWithParam<RowsCase> {};

// Every row reaches the file once, in order, in the blocks as they were
// filled: the full ones on the writer's thread, the last on the caller's,
// after every earlier one; the writer's thread is prepared before its first
// write, and none runs for a log of one block.
TEST_P(BlockWriterRowsTest, WritesEveryBlockInOrderAndTheLastOnTheCaller) {
  std::vector<Written> written;
  std::thread::id prepared;
  BlockWriter writer(
      oneColumn(), 3,
      [&](const RowBlock& block, bool last) {
        written.push_back({valuesOf(block), last, std::this_thread::get_id()});
        return true;
      },
      [&] { prepared = std::this_thread::get_id(); });
  std::uint64_t next = 0;
  fill(writer, GetParam().rows, next);
  writer.handOver(true);
  EXPECT_TRUE(writer.wait());
  EXPECT_FALSE(writer.failed());

  std::vector<std::uint64_t> all;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const Written& block = written[i];
    EXPECT_FALSE(block.values.empty()) << i;
    all.insert(all.end(), block.values.begin(), block.values.end());
    const bool last = i + 1 == written.size() && GetParam().rows % 3 != 0;
    EXPECT_EQ(block.last, last) << i;
    if (last) {
      EXPECT_EQ(block.thread, std::this_thread::get_id()) << i;
    } else {
      EXPECT_NE(block.thread, std::this_thread::get_id()) << i;
      EXPECT_EQ(block.thread, prepared) << i;
    }
  }
  ASSERT_EQ(all.size(), GetParam().rows);
  for (std::uint64_t row = 0; row < all.size(); ++row) EXPECT_EQ(all[row], row);
  if (GetParam().rows < 3) {
    EXPECT_EQ(prepared, std::thread::id());
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, BlockWriterRowsTest,
                         ::testing::Values(RowsCase{"None", 0}, RowsCase{"ShortOfABlock", 2},
                                           RowsCase{"OneBlock", 3}, RowsCase{"BlocksAndMore", 8},
                                           RowsCase{"ManyBlocks", 3000}),
                         testing::CaseLabel());

// Rows appended on threads of their own, one call at a time, each after the
// one before, reach the file as one thread's would, in the order of the
// calls; the caller that created the writer writes the last block.
TEST(BlockWriterTest, RowsAppendedOnOtherThreadsInTurnReachTheFileInOrder) {
  std::vector<std::uint64_t> all;
  std::thread::id lastOn;
  BlockWriter writer(
      oneColumn(), 3,
      [&](const RowBlock& block, bool last) {
        const std::vector<std::uint64_t> values = valuesOf(block);
        all.insert(all.end(), values.begin(), values.end());
        if (last) lastOn = std::this_thread::get_id();
        return true;
      },
      nullptr);
  constexpr std::uint64_t kRows = 1000;
  constexpr unsigned kThreads = 3;
  std::mutex lock;
  std::condition_variable turnChanged;
  unsigned turn = 0;
  std::uint64_t next = 0;
  std::vector<std::thread> threads;
  for (unsigned thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&, thread] {
      for (;;) {
        std::unique_lock held(lock);
        turnChanged.wait(held, [&] { return turn % kThreads == thread || next >= kRows; });
        if (next >= kRows) return;
        // A few rows at a time, so that blocks fill across the threads' turns.
        fill(writer, std::min<std::uint64_t>(1 + turn % 4, kRows - next), next);
        ++turn;
        turnChanged.notify_all();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  writer.handOver(true);
  EXPECT_TRUE(writer.wait());
  ASSERT_EQ(all.size(), kRows);
  for (std::uint64_t row = 0; row < kRows; ++row) ASSERT_EQ(all[row], row);
  EXPECT_EQ(lastOn, std::this_thread::get_id());
}

// After a failed write no block reaches the file, the last included, and
// the failure is told.
TEST(BlockWriterTest, NothingIsWrittenAfterAFailedWrite) {
  int writes = 0;
  BlockWriter writer(
      oneColumn(), 3,
      [&](const RowBlock&, bool) {
        ++writes;
        return writes < 2;
      },
      nullptr);
  std::uint64_t next = 0;
  fill(writer, 3 * 10 + 1, next);
  writer.handOver(true);
  EXPECT_FALSE(writer.wait());
  EXPECT_TRUE(writer.failed());
  EXPECT_EQ(writes, 2);
}

// What a write throws on the writer's thread reaches the caller, there.
TEST(BlockWriterTest, WhatAWriteThrowsReachesTheCaller) {
  BlockWriter writer(
      oneColumn(), 3, [](const RowBlock&, bool) -> bool { throw std::bad_alloc(); }, nullptr);
  std::uint64_t next = 0;
  fill(writer, 3, next);
  EXPECT_THROW(writer.wait(), std::bad_alloc);
  EXPECT_TRUE(writer.failed());
}

// A writer given up with blocks handed over ends without writing the rest.
TEST(BlockWriterTest, GivenUpWhileWriting) {
  int writes = 0;
  {
    BlockWriter writer(
        oneColumn(), 3,
        [&](const RowBlock&, bool) {
          ++writes;
          std::this_thread::yield();
          return true;
        },
        nullptr);
    std::uint64_t next = 0;
    fill(writer, 3 * 50, next);
  }
  EXPECT_GE(writes, 1);
  EXPECT_LE(writes, 50);
}

}  // namespace
}  // namespace plenvik
