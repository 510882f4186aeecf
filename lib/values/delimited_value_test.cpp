/*
 * Checks delimitedValue against a table of texts, each paired with the zero flag that
 * isZeroNumberText gives it. The table covers texts without a number, which must come out as NaN,
 * numbers followed by other text, and the zeros, whose sign must be plus.
 */
#include "values/delimited_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "values/zero_text.h"

namespace plenvik {
namespace {

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

struct ValueCase {
  std::string label;
  std::string text;
  double value;  // NaN: missing
};

void PrintTo(const ValueCase& valueCase, std::ostream* out) { *out << valueCase.label; }

class DelimitedValueTest : public ::testing::TestWithParam<ValueCase> {};

// A field without a number is missing, whatever the text writes for it; any
// other field is the number it begins with, as strtod reads it.
TEST_P(DelimitedValueTest, IsTheNumberTheTextBeginsWithOrMissing) {
  const ValueCase& valueCase = GetParam();
  const double value = delimitedValue({valueCase.text, isZeroNumberText(valueCase.text)});
  // NaN compares unequal to itself, so a missing value needs a test of its own.
  if (std::isnan(valueCase.value)) {
    EXPECT_TRUE(std::isnan(value)) << value;
  } else {
    EXPECT_EQ(value, valueCase.value);
    // 0.0 and -0.0 compare equal, so only the sign bit shows that "-0" gave +0.
    EXPECT_EQ(std::signbit(value), std::signbit(valueCase.value));
  }
}

// The zero test also holds for texts without a number, such as "" and "abc", so those go through
// the readsAsZero branch and must still give NaN. "-0" and "1e-400" take the same branch but begin
// with a number, and give +0.
INSTANTIATE_TEST_SUITE_P(
    Fields, DelimitedValueTest,
    ::testing::Values(
        ValueCase{"Empty", "", kMissing}, ValueCase{"LetterN", "N", kMissing},
        ValueCase{"Word", "abc", kMissing}, ValueCase{"Point", ".", kMissing},
        ValueCase{"ChecksumText", "*4B", kMissing}, ValueCase{"SignAlone", "-", kMissing},
        ValueCase{"TwoSigns", "+-1", kMissing}, ValueCase{"NotANumberText", "nan", kMissing},
        ValueCase{"NumberThenLetter", "7x", 7.0}, ValueCase{"NumberThenChecksum", "12*4B", 12.0},
        ValueCase{"Exponent", "1e2", 100.0}, ValueCase{"Zero", "0.0", 0.0},
        ValueCase{"NegativeZeroIsTheTextsZero", "-0", 0.0}, ValueCase{"HexPrefixAlone", "0x", 0.0},
        ValueCase{"Hex", "0x10", 16.0}, ValueCase{"Negative", "-3.25", -3.25},
        ValueCase{"Infinity", "-inf", -std::numeric_limits<double>::infinity()},
        ValueCase{"UnderflowIsZero", "1e-400", 0.0}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return info.param.label; });

}  // namespace
}  // namespace plenvik
