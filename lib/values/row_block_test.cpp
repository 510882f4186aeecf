#include "plenvik/row_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace plenvik {
namespace {

Description describedAs(std::initializer_list<ValueClass> classes) {
  Description description;
  for (const ValueClass valueClass : classes) {
    ColumnDescription column;
    column.valueClass = valueClass;
    description.columns.push_back(column);
  }
  return description;
}

template <typename Value>
Value valueAt(const RowBlock& block, std::size_t column, std::size_t row) {
  Value value;
  std::memcpy(&value, block.columnData(column) + row * sizeof(Value), sizeof(Value));
  return value;
}

template <typename Value>
void setValue(RowBlock& block, std::size_t column, std::size_t row, Value value) {
  std::memcpy(block.columnData(column) + row * sizeof(Value), &value, sizeof(Value));
}

// Columns of 8-byte values lie a capacity's values apart, which a delimited
// frame's row is written by; a narrower column before them rounds the
// distance up to 8 bytes.
TEST(RowBlockTest, ColumnsLieTheirCapacityApart) {
  const RowBlock wide(describedAs({ValueClass::kDouble, ValueClass::kDouble, ValueClass::kUInt64}),
                      7);
  for (std::size_t column = 0; column < wide.columnCount(); ++column) {
    EXPECT_EQ(static_cast<std::size_t>(wide.columnData(column) - wide.columnData(0)),
              column * 7 * sizeof(double))
        << column;
  }
  const RowBlock mixed(describedAs({ValueClass::kInt16, ValueClass::kDouble}), 7);
  EXPECT_EQ(mixed.columnData(1) - mixed.columnData(0), 16);
}

// Appending copies whole rows of every class, as many as fit, and says how
// many: a block is filled from several smaller ones without losing a row.
TEST(RowBlockTest, AppendCopiesRowsOfEveryClassAsFarAsTheyFit) {
  const Description description =
      describedAs({ValueClass::kInt16, ValueClass::kLogical, ValueClass::kSingle,
                   ValueClass::kUInt64, ValueClass::kDouble});
  RowBlock source(description, 3);
  for (std::size_t row = 0; row < 3; ++row) {
    setValue<std::int16_t>(source, 0, row, static_cast<std::int16_t>(-100 - row));
    setValue<std::uint8_t>(source, 1, row, row % 2);
    setValue<float>(source, 2, row, 0.5f + row);
    // Values above 32 bits, so a copy of only half the width would show.
    setValue<std::uint64_t>(source, 3, row, (std::uint64_t{1} << 40) + row);
    setValue<double>(source, 4, row, 1e300 * row);
    // append copies only counted rows, so each row is counted once its columns are written.
    source.addRow();
  }
  RowBlock target(description, 5);
  EXPECT_EQ(target.append(source, 0), 3u);
  // Starting at row 1 leaves two source rows, and three of the five target rows are taken, so both
  // limits are two.
  EXPECT_EQ(target.append(source, 1), 2u);  // only two fit
  EXPECT_TRUE(target.full());
  EXPECT_EQ(target.append(source, 0), 0u);
  // Target rows 0 to 2 come from the first append, 3 and 4 from source rows 1 and 2.
  const std::size_t sourceRowOf[] = {0, 1, 2, 1, 2};
  for (std::size_t row = 0; row < 5; ++row) {
    const std::size_t from = sourceRowOf[row];
    EXPECT_EQ(valueAt<std::int16_t>(target, 0, row), -100 - static_cast<int>(from));
    EXPECT_EQ(valueAt<std::uint8_t>(target, 1, row), from % 2);
    EXPECT_EQ(valueAt<float>(target, 2, row), 0.5f + from);
    EXPECT_EQ(valueAt<std::uint64_t>(target, 3, row), (std::uint64_t{1} << 40) + from);
    EXPECT_EQ(valueAt<double>(target, 4, row), 1e300 * from);
  }
  target.clear();
  EXPECT_EQ(target.rows(), 0u);
}

TEST(RowBlockTest, RowsForABudgetHaveAFloor) {
  const Description description =
      describedAs({ValueClass::kInt16, ValueClass::kDouble, ValueClass::kLogical});
  // A row takes 2 + 8 + 1 = 11 bytes, without the padding between columns, and 1100 / 11 = 100.
  EXPECT_EQ(RowBlock::rowsFor(description, 1100, 1), 100u);
  // The minimum wins over the budget's 100 rows, even though the block then exceeds the budget.
  EXPECT_EQ(RowBlock::rowsFor(description, 1100, 4096), 4096u);
}

}  // namespace
}  // namespace plenvik
