#include "plenvik/column_store.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace plenvik {
namespace {

// Rows split over many blocks come out whole and in order, at every block
// size from one row to more rows than there are.
TEST(ColumnStoreTest, CopiesRowsAcrossBlocksInOrder) {
  ColumnSet columns;
  columns.columns.push_back({"A", "u", ColumnType::kInt16});
  columns.columns.push_back({"B", "u", ColumnType::kFloat64});
  columns.hasChecksum = true;
  constexpr std::size_t kRows = 10;
  for (const std::size_t chunkRows : {std::size_t{1}, std::size_t{3}, kRows, std::size_t{0}}) {
    ColumnStore store(chunkRows);
    store.begin(columns);
    for (std::size_t row = 0; row < kRows; ++row) {
      const double value = 0.5 * static_cast<double>(row);
      const FieldValue values[] = {{ColumnType::kInt16, 65535 - row},
                                   {ColumnType::kFloat64, std::bit_cast<std::uint64_t>(value)}};
      store.binaryFrame(values, row % 3 != 0);
    }
    ASSERT_TRUE(store.finish(ConversionStats{}, true));
    ASSERT_EQ(store.rows(), kRows);
    EXPECT_EQ(store.bytesWritten(), kRows * (2 + 8 + 1));
    std::vector<std::int16_t> a(kRows);
    std::vector<double> b(kRows);
    std::vector<std::uint8_t> verdicts(kRows);
    store.copyColumn(0, a.data());
    store.copyColumn(1, b.data());
    store.copyVerdicts(verdicts.data());
    for (std::size_t row = 0; row < kRows; ++row) {
      EXPECT_EQ(a[row], -1 - static_cast<int>(row)) << chunkRows;
      EXPECT_EQ(b[row], 0.5 * static_cast<double>(row)) << chunkRows;
      EXPECT_EQ(verdicts[row], row % 3 != 0 ? 1 : 0) << chunkRows;
    }
  }
}

}  // namespace
}  // namespace plenvik
