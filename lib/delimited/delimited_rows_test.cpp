#include "delimited/delimited_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "values/frame_fields.h"
#include "values/zero_text.h"

namespace plenvik {
namespace {

// Column data is addressed in bytes, so row r of a column of doubles begins at r * 8; copying the
// bytes out needs no aligned or typed pointer.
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
  // Four fields and, last, the unsigned integer column for the frame offset.
  description.columns.resize(5);
  description.columns[4].valueClass = ValueClass::kUInt64;
  RowBlock block(description, 2);
  std::vector<double> handedOn;
  DelimitedRowWriter writer(
      block,
      [&](RowBlock& full) {
        for (std::size_t row = 0; row < full.rows(); ++row)
          handedOn.push_back(valueAt(full, 0, row));
        // The writer goes on at the block's current row count, so without this the next frame
        // would find no room.
        full.clear();
      },
      nullptr);
  // The flag alone does not decide the value: "abc" is marked as reading as zero and still gives
  // NaN, while "-0" loses its sign.
  const DelimitedField fields[] = {{"7x", false}, {"abc", true}, {"-0", true}, {"0x10", false}};
  writer.delimitedFrame(fields, 0);
  EXPECT_EQ(valueAt(block, 0, 0), 7.0);
  EXPECT_TRUE(std::isnan(valueAt(block, 1, 0)));
  EXPECT_EQ(valueAt(block, 2, 0), 0.0);
  EXPECT_FALSE(std::signbit(valueAt(block, 2, 0)));
  EXPECT_EQ(valueAt(block, 3, 0), 16.0);
  const DelimitedField second[] = {{"1e2", false}, {"", true}, {"0", true}, {"-3.25", false}};
  // The second row fills the block, so the callback runs inside this call: it collects column 0, 7
  // and then 1e2 as 100, and leaves no rows.
  writer.delimitedFrame(second, 0);
  EXPECT_EQ(handedOn, (std::vector<double>{7.0, 100.0}));
  EXPECT_EQ(block.rows(), 0u);
  writer.delimitedFrame(fields, 0);
  EXPECT_EQ(block.rows(), 1u);
  EXPECT_FALSE(writer.failed());
}

// A frame given whole, read field by field straight into the block, gives
// the same bits as the same frame split into fields first.
struct FrameTextCase {
  const char* label;
  // Joined with commas by the test, so no field may hold one itself.
  std::vector<std::string> fields;
};

class DelimitedTextRowTest : public testing::TestWithParam<FrameTextCase> {};

TEST_P(DelimitedTextRowTest, GivesTheBitsOfItsSplitFields) {
  const std::vector<std::string>& texts = GetParam().fields;
  std::string text;
  std::vector<DelimitedField> fields;
  for (std::size_t index = 0; index < texts.size(); ++index) {
    if (index > 0) text += ',';
    text += texts[index];
  }
  // Bytes after the text that may be read, as the scan's frames have them,
  // so that the frame field kernel takes the frames it can.
  const std::size_t textSize = text.size();
  text.append(kFrameFieldsReach, '7');
  const std::string_view frameText(text.data(), textSize);
  // Views into the joined text, as the scan gives them.
  std::vector<std::string_view> zeroFields;
  for (std::size_t begin = 0, index = 0; index < texts.size(); ++index) {
    const std::string_view field(text.data() + begin, texts[index].size());
    fields.push_back({field, isZeroNumberText(field)});
    if (fields.back().readsAsZero) zeroFields.push_back(field);
    begin += texts[index].size() + 1;
  }
  Description description;
  description.columns.resize(texts.size() + 1);
  description.columns.back().valueClass = ValueClass::kUInt64;
  RowBlock split(description, 4);
  const auto keep = [](RowBlock&) { FAIL() << "the block is not full"; };
  DelimitedRowWriter splitWriter(split, keep, nullptr, LogPositions{100});
  splitWriter.delimitedFrame(fields, 7);
  // By words alone, and by the frame field kernel where there is one, both
  // where the text's reach may be read and where it may not.
  const std::pair<const FrameFieldKernels*, std::size_t> readings[] = {
      {nullptr, kFrameFieldsReach},
      {frameFieldKernels(), kFrameFieldsReach},
      {frameFieldKernels(), 0}};
  for (const auto& [kernels, readableAfter] : readings) {
    RowBlock whole(description, 4);
    DelimitedRowWriter wholeWriter(whole, keep, nullptr, LogPositions{100}, kernels);
    wholeWriter.delimitedText({frameText, ',', texts.size(), zeroFields, readableAfter}, 7);
    ASSERT_EQ(whole.rows(), 1u);
    for (std::size_t column = 0; column < description.columns.size(); ++column) {
      EXPECT_EQ(std::memcmp(split.columnData(column), whole.columnData(column), 8), 0)
          << "column " << column << " '" << (column < texts.size() ? texts[column] : "offset")
          << "': " << valueAt(split, column, 0) << " against " << valueAt(whole, column, 0)
          << (kernels != nullptr ? ", kernel" : ", words") << ", " << readableAfter
          << " readable after";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, DelimitedTextRowTest,
    testing::Values(FrameTextCase{"plain", {"6088.2", "-766.94", "0", "12", ".5", "5.", "-.25"}},
                    FrameTextCase{"zeros", {"0", "-0", "0.00", "-0.0", "000", ".0", "-.0", "0e5"}},
                    FrameTextCase{"empty", {"", "", ""}}, FrameTextCase{"one_empty_field", {""}},
                    FrameTextCase{"last_empty", {"1.5", ""}},
                    FrameTextCase{"no_number", {"N", "abc", ".", "-", "+", "--5", "*4B", "-."}},
                    FrameTextCase{"leading_numbers", {"7x", "12abc", "3.5.6", "1-2", "4 ", "-9*"}},
                    FrameTextCase{"exponents",
                                  {"1e2", "1E-2", "2.5e+3", "1e", "1e+", "7e400", "7e-400"}},
                    FrameTextCase{"hexadecimal", {"0x10", "0X1p4", "0x", "-0x1.8", "0xg"}},
                    FrameTextCase{"words", {"nan", "-NaN", "inf", "-Infinity", "nan(123)", "info"}},
                    FrameTextCase{"signs_and_space", {"+5", " 5", "\v-3", "+-1", "- 1"}},
                    FrameTextCase{"digit_counts",
                                  {"123456789012345", "1234567890123456", "-12345678.9012345",
                                   "0.000000000000001", "000000000000001", "0000000000000001.5",
                                   "9007199254740993", "1.00000000000000011102230246251565404"}},
                    FrameTextCase{"sixteen_bytes_and_over",
                                  {"-999999999999999", "99999999.9999999", "-9999999.99999999",
                                   "1234567890123456", "-123456789012345.", ".123456789012345",
                                   "-.123456789012345", "6088.2"}},
                    FrameTextCase{"bytes_0xFF",
                                  {"\xFF", "\xFF\xFF\xFF", "5\xFF",
                                   "-\xFF"
                                   "1",
                                   std::string(40, '\xFF'), ""}},
                    FrameTextCase{"long_frame_short_last",
                                  {std::string(70, '1'), "-7293.0", "6088.2", "1", "-5"}},
                    FrameTextCase{"many_digits",
                                  {std::string(800, '9'), "0." + std::string(799, '0') + "1",
                                   std::string(400, '1') + "e-400"}}),
    [](const testing::TestParamInfo<FrameTextCase>& info) {
      return std::string(info.param.label);
    });

// A frame of another field count than the block's columns is split as any
// receiver splits it, never read past its end.
TEST(DelimitedTextRowTest, FrameOfOtherFieldCountIsSplit) {
  Description description;
  // Room for three fields and the offset, while the frame below brings two.
  description.columns.resize(4);
  description.columns.back().valueClass = ValueClass::kUInt64;
  RowBlock block(description, 2);
  DelimitedRowWriter writer(
      block, [](RowBlock& full) { full.clear(); }, nullptr);
  const std::string text = "1.5,2.5";
  writer.delimitedText({text, ',', 2, {}}, 0);
  EXPECT_EQ(valueAt(block, 0, 0), 1.5);
  EXPECT_EQ(valueAt(block, 1, 0), 2.5);
}

}  // namespace
}  // namespace plenvik
