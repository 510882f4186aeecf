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

// A delimited field is its leading number, and 0 whenever the zero test said
// zero, as the text's "0.0" (also for "-0"); a full block is handed on and
// the next rows start again at its top.
TEST(DelimitedRowWriterTest, FieldsAreTheirLeadingNumbersRowByRow) {
  Description description;
  description.columns.resize(4);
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
  writer.delimitedFrame(fields);
  EXPECT_EQ(valueAt(block, 0, 0), 7.0);
  EXPECT_EQ(valueAt(block, 1, 0), 0.0);
  EXPECT_FALSE(std::signbit(valueAt(block, 2, 0)));
  EXPECT_EQ(valueAt(block, 3, 0), 16.0);
  const DelimitedField second[] = {{"1e2", false}, {"", true}, {"0", true}, {"-3.25", false}};
  writer.delimitedFrame(second);
  EXPECT_EQ(handedOn, (std::vector<double>{7.0, 100.0}));
  EXPECT_EQ(block.rows(), 0u);
  writer.delimitedFrame(fields);
  EXPECT_EQ(block.rows(), 1u);
  EXPECT_FALSE(writer.failed());
}

}  // namespace
}  // namespace plenvik
