#include "delimited/delimited_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace plenvik {
namespace {

double valueAt(const RowBlock& block, std::size_t column, std::size_t row) {
  double value;
  std::memcpy(&value, block.columnData(column) + row * sizeof value, sizeof value);
  return value;
}

// A delimited field is its leading number: NaN where there is none (a
// missing value, though the text writes "0.0" for it), +0 for a zero of
// either sign, as the text's "0.0"; a full block is handed on and the next
// rows start again at its top.
TEST(DelimitedRowWriterTest, FieldsAreTheirLeadingNumbersRowByRow) {
  Description description;
  description.columns.resize(5);
  description.columns[4].valueClass = ValueClass::kUInt64;
  RowBlock block(description, 2);
  std::vector<double> handedOn;
  DelimitedRowWriter writer(
      block,
      [&](RowBlock& full) {
        for (std::size_t row = 0; row < full.rows(); ++row) handedOn.push_back(valueAt(full, 0, row));
        full.clear();
      },
      nullptr);
  const DelimitedField fields[] = {{"7x", false}, {"abc", true}, {"-0", true}, {"0x10", false}};
  writer.delimitedFrame(fields, 0);
  EXPECT_EQ(valueAt(block, 0, 0), 7.0);
  EXPECT_TRUE(std::isnan(valueAt(block, 1, 0)));
  EXPECT_EQ(valueAt(block, 2, 0), 0.0);
  EXPECT_FALSE(std::signbit(valueAt(block, 2, 0)));
  EXPECT_EQ(valueAt(block, 3, 0), 16.0);
  const DelimitedField second[] = {{"1e2", false}, {"", true}, {"0", true}, {"-3.25", false}};
  writer.delimitedFrame(second, 0);
  EXPECT_EQ(handedOn, (std::vector<double>{7.0, 100.0}));
  EXPECT_EQ(block.rows(), 0u);
  writer.delimitedFrame(fields, 0);
  EXPECT_EQ(block.rows(), 1u);
  EXPECT_FALSE(writer.failed());
}

}  // namespace
}  // namespace plenvik
