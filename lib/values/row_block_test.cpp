#include "plenvik/column_block.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace plenvik {
namespace {

template <typename Value>
Value valueAt(const ColumnBlock& block, std::size_t column, std::size_t row) {
  Value value;
  std::memcpy(&value, block.columnData(column) + row * sizeof(Value), sizeof(Value));
  return value;
}

// Each binary type keeps its own class and value, a field that is not decoded
// is a double 0, and the verdicts follow the rows.
TEST(ColumnBlockTest, BinaryValuesKeepTheirTypes) {
  ColumnSet columns;
  for (const ColumnType type :
       {ColumnType::kInt16, ColumnType::kUInt16, ColumnType::kInt32, ColumnType::kUInt32,
        ColumnType::kFloat32, ColumnType::kFloat64, ColumnType::kNone}) {
    columns.columns.push_back({"C", "u", type});
  }
  columns.hasChecksum = true;
  ColumnBlock block(columns, 2);
  const FieldValue first[] = {{ColumnType::kInt16, 0x8000},
                              {ColumnType::kUInt16, 0xFFFF},
                              {ColumnType::kInt32, 0x80000000},
                              {ColumnType::kUInt32, 0xFFFFFFFF},
                              {ColumnType::kFloat32, std::bit_cast<std::uint32_t>(-1.5f)},
                              {ColumnType::kFloat64, std::bit_cast<std::uint64_t>(1e-7)},
                              {ColumnType::kNone, 0}};
  block.addBinary(first, true);
  const FieldValue second[] = {{ColumnType::kInt16, 7},   {ColumnType::kUInt16, 0},
                               {ColumnType::kInt32, 1},   {ColumnType::kUInt32, 2},
                               {ColumnType::kFloat32, 0}, {ColumnType::kFloat64, 0},
                               {ColumnType::kNone, 0}};
  block.addBinary(second, false);
  ASSERT_TRUE(block.full());
  EXPECT_EQ(block.columnClass(0), ValueClass::kInt16);
  EXPECT_EQ(block.columnClass(4), ValueClass::kSingle);
  EXPECT_EQ(block.columnClass(6), ValueClass::kDouble);
  EXPECT_EQ(valueAt<std::int16_t>(block, 0, 0), -32768);
  EXPECT_EQ(valueAt<std::int16_t>(block, 0, 1), 7);
  EXPECT_EQ(valueAt<std::uint16_t>(block, 1, 0), 65535);
  EXPECT_EQ(valueAt<std::int32_t>(block, 2, 0), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(valueAt<std::uint32_t>(block, 3, 0), 4294967295u);
  EXPECT_EQ(valueAt<float>(block, 4, 0), -1.5f);
  EXPECT_EQ(valueAt<double>(block, 5, 0), 1e-7);
  EXPECT_EQ(valueAt<double>(block, 6, 0), 0.0);
  EXPECT_EQ(valueAt<std::uint32_t>(block, 3, 1), 2u);
  ASSERT_NE(block.verdicts(), nullptr);
  EXPECT_EQ(block.verdicts()[0], 1);
  EXPECT_EQ(block.verdicts()[1], 0);
  block.clear();
  EXPECT_EQ(block.rows(), 0u);
}

// A delimited field is its leading number, and 0 whenever the zero test said
// zero, as the text's "0.0" (also for "-0").
TEST(ColumnBlockTest, DelimitedFieldsAreTheirLeadingNumbers) {
  ColumnSet columns;
  for (int i = 0; i < 4; ++i) columns.columns.push_back({"T", "u", ColumnType::kText});
  ColumnBlock block(columns, 1);
  EXPECT_EQ(block.verdicts(), nullptr);
  const DelimitedField fields[] = {{"7x", false}, {"abc", true}, {"-0", true}, {"0x10", false}};
  block.addDelimited(fields);
  EXPECT_EQ(valueAt<double>(block, 0, 0), 7.0);
  EXPECT_EQ(valueAt<double>(block, 1, 0), 0.0);
  EXPECT_FALSE(std::signbit(valueAt<double>(block, 2, 0)));
  EXPECT_EQ(valueAt<double>(block, 3, 0), 16.0);
}

TEST(ColumnBlockTest, RowsForABudgetHaveAFloor) {
  ColumnSet columns;
  columns.columns.push_back({"A", "u", ColumnType::kInt16});
  columns.columns.push_back({"B", "u", ColumnType::kFloat64});
  columns.hasChecksum = true;
  EXPECT_EQ(ColumnBlock::rowsFor(columns, 1100, 1), 100u);
  EXPECT_EQ(ColumnBlock::rowsFor(columns, 1100, 4096), 4096u);
}

}  // namespace
}  // namespace plenvik
