/*
 * Passes ten computed rows through a ColumnStore and compares each copied column with the same
 * formulas, for every pairing of kept and incoming block sizes.
 */
#include "plenvik/column_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace plenvik {
namespace {

// Rows that come in blocks of any size and are kept over many blocks come
// out whole and in order, at every block size from one row to more rows than
// there are.
TEST(ColumnStoreTest, CopiesRowsAcrossBlocksInOrder) {
  Description description;
  description.columns.resize(3);
  description.columns[0].valueClass = ValueClass::kInt16;
  description.columns[1].valueClass = ValueClass::kDouble;
  description.columns[2].valueClass = ValueClass::kLogical;
  description.columns[2].role = ColumnRole::kVerdicts;
  constexpr std::size_t kRows = 10;
  // Blocks of 3 leave a last one with a single row; 0 lets begin choose the size.
  for (const std::size_t chunkRows : {std::size_t{1}, std::size_t{3}, kRows, std::size_t{0}}) {
    // Blocks of 4 arrive as 4, 4 and 2 rows, which kept blocks of 3 split into 3 + 1, 2 + 2 and 1
    // + 1.
    for (const std::size_t incomingRows : {std::size_t{1}, std::size_t{4}, kRows}) {
      ColumnStore store(chunkRows);
      store.begin(description);
      RowBlock incoming(description, incomingRows);
      for (std::size_t row = 0; row < kRows; ++row) {
        const auto a = static_cast<std::int16_t>(-1 - static_cast<int>(row));
        const double b = 0.5 * static_cast<double>(row);
        const std::uint8_t verdict = row % 3 != 0 ? 1 : 0;
        // The values go in at the next free row, and addRow then counts that row for all three
        // columns.
        const std::size_t at = incoming.rows();
        std::memcpy(incoming.columnData(0) + at * 2, &a, 2);
        std::memcpy(incoming.columnData(1) + at * 8, &b, 8);
        std::memcpy(incoming.columnData(2) + at, &verdict, 1);
        incoming.addRow();
        // The last block is handed over even when it is only partly full.
        if (incoming.full() || row + 1 == kRows) {
          store.rows(incoming);
          incoming.clear();
        }
      }
      ASSERT_TRUE(store.finish(description, true));
      ASSERT_EQ(store.rows(), kRows);
      // 10 rows of 11 bytes make 110: values alone count, not the unused room in a block.
      EXPECT_EQ(store.bytesWritten(), kRows * (2 + 8 + 1));
      std::vector<std::int16_t> a(kRows);
      std::vector<double> b(kRows);
      std::vector<std::uint8_t> verdicts(kRows);
      store.copyColumn(0, a.data());
      store.copyColumn(1, b.data());
      store.copyColumn(2, verdicts.data());
      for (std::size_t row = 0; row < kRows; ++row) {
        // Names the pairing of sizes in which a value differs.
        const std::string label =
            "chunk " + std::to_string(chunkRows) + ", incoming " + std::to_string(incomingRows);
        EXPECT_EQ(a[row], -1 - static_cast<int>(row)) << label;
        EXPECT_EQ(b[row], 0.5 * static_cast<double>(row)) << label;
        EXPECT_EQ(verdicts[row], row % 3 != 0 ? 1 : 0) << label;
      }
    }
  }
}

}  // namespace
}  // namespace plenvik
