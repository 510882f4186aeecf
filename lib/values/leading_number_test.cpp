#include "values/leading_number.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "testing/test_support.h"
#include "values/zero_text.h"

namespace plenvik {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct NumberCase {
  std::string label;
  std::string text;
  double value;  // NaN: expects a NaN
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.label; }

class LeadingNumberTest : public ::testing::TestWithParam<NumberCase> {};

// The value is strtod's, and is zero exactly when the zero test says zero,
// which decides the "0.0" of the column text.
TEST_P(LeadingNumberTest, ReadsAsStrtodAndAgreesWithTheZeroTest) {
  const NumberCase& c = GetParam();
  const double value = leadingNumber(c.text);
  if (std::isnan(c.value)) {
    EXPECT_TRUE(std::isnan(value)) << value;
  } else {
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(std::signbit(value), std::signbit(c.value));
  }
  EXPECT_EQ(value == 0.0, isZeroNumberText(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LeadingNumberTest,
    ::testing::Values(
        NumberCase{"Empty", "", 0.0}, NumberCase{"Word", "abc", 0.0}, NumberCase{"Point", ".", 0.0},
        NumberCase{"SignOnly", "-", 0.0}, NumberCase{"TwoSigns", "+-5", 0.0},
        NumberCase{"DoubleMinus", "--5", 0.0}, NumberCase{"Integer", "271", 271.0},
        NumberCase{"Plus", "+1.50", 1.5}, NumberCase{"NegativeZero", "-0", -0.0},
        NumberCase{"TrailingText", "7x", 7.0}, NumberCase{"BareExponent", "1e", 1.0},
        NumberCase{"SignedBareExponent", "5e-", 5.0},
        NumberCase{"LeadingPointExponentTail", "-.5e-3x", -0.0005},
        NumberCase{"LeadingWhiteSpace", " \t\n\v\f\r12", 12.0},
        NumberCase{"LeadingZeros", "00012", 12.0}, NumberCase{"Small", "1e-7", 1e-7},
        NumberCase{"Hex", "0x1A", 26.0}, NumberCase{"HexUpper", "-0X.8", -0.5},
        NumberCase{"HexExponent", "0x1p-3", 0.125}, NumberCase{"HexExponentUpper", "0x1P+4z", 16.0},
        NumberCase{"HexNoDigits", "0x", 0.0}, NumberCase{"HexNotADigit", "0xg", 0.0},
        NumberCase{"HexSignAfterX", "0x-1", 0.0}, NumberCase{"HexPointOnly", "0x.p1", 0.0},
        NumberCase{"HexDenormal", "0x1p-1074", std::ldexp(1.0, -1074)},
        NumberCase{"HexUnderflow", "0x1p-2000", 0.0}, NumberCase{"HexOverflow", "-0x1p2000", -kInf},
        NumberCase{"Inf", "inf", kInf}, NumberCase{"Infinity", "-Infinity", -kInf},
        NumberCase{"InfPrefix", "in", 0.0}, NumberCase{"Infinit", "infinit", kInf},
        NumberCase{"NaN", "nan", kNaN}, NumberCase{"NaNPayload", "NaN(1)", kNaN},
        NumberCase{"Denormal", "1e-320", 1e-320}, NumberCase{"Underflow", "1e-400", 0.0},
        NumberCase{"NegativeUnderflow", "-1e-400", -0.0}, NumberCase{"Overflow", "1e+400", kInf},
        NumberCase{"HugeNegativeExponent", "1e-99999999999999999999", 0.0},
        NumberCase{"TinyByPosition", "0." + std::string(400, '0') + "1", 0.0},
        NumberCase{"SmallByPosition", "0." + std::string(250, '0') + "1", 1e-251}),
    testing::CaseLabel());

// Plain decimals take a shortcut: it gives exactly the full conversion's
// value at every digit count and point position, up to the longest texts it
// takes and just beyond.
TEST(LeadingNumberTest, PlainDecimalsReadAsTheFullConversion) {
  std::mt19937_64 random(17);
  for (int digits = 1; digits <= 17; ++digits) {
    for (int point = 0; point <= digits; ++point) {
      for (int trial = 0; trial < 200; ++trial) {
        std::string text;
        for (int i = 0; i < digits; ++i) {
          if (i == point) text += '.';
          // Extremes as well as random digits: all nines, one and zeros.
          const int kind = trial % 4;
          text += kind == 0   ? '9'
                  : kind == 1 ? (i == 0 ? '1' : '0')
                              : static_cast<char>('0' + random() % 10);
        }
        if (point == digits && trial % 2 == 0) text += '.';
        if (trial % 3 == 0) text += "x";
        double expected = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        EXPECT_EQ(leadingNumber(text), expected) << text;
        EXPECT_EQ(leadingNumber("-" + text), -expected) << text;
      }
    }
  }
}

TEST(LeadingNumberTest, DecimalCommaLocaleChangesNothing) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr &&
      std::setlocale(LC_ALL, "fr_FR.UTF-8") == nullptr) {
    GTEST_SKIP() << "no decimal-comma locale installed";
  }
  EXPECT_EQ(leadingNumber("0.5"), 0.5);
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace plenvik
