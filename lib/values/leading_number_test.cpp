/*
 * Holds leadingNumber against known values, against std::from_chars and against the C library's
 * strtod. Tables fix the awkward texts: signs, hexadecimal, infinities, and the edges of rounding,
 * overflow and underflow. Seeded random loops then cover plain decimals around the shortcut's
 * limit and long texts of mixed shape. The strtod comparisons need the process to be in a locale
 * with a decimal point, so the one test that changes the locale puts it back.
 */
#include "values/leading_number.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "values/zero_text.h"

namespace plenvik {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A text that begins with no number expects 0 here, because the test calls leadingNumber with its
// default for `none`.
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
    // == takes -0.0 for 0.0, so the sign bit is compared too: "-0" and "-1e-400" must keep their
    // minus.
    EXPECT_EQ(std::signbit(value), std::signbit(c.value));
  }
  // A NaN or an infinity is not equal to 0.0, so for those the zero test has to say false.
  EXPECT_EQ(value == 0.0, isZeroNumberText(c.text));
}

// Some texts stop early. "0xg" is the "0" before the x, "1e" is 1 because an exponent without
// digits is not part of the number, and "infinit" is the "inf" it starts with. "0x.p1" gets past
// the check for a digit or point after the x, but from_chars then finds no digits, so the result
// is the default 0. "-0X.8" is minus 8/16, or -0.5. A 1 after 250 zeros behind the point is
// 1e-251; after 400 zeros it is too small for a double.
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
  // The fixed seed makes a failure repeat on the next run.
  std::mt19937_64 random(17);
  // The shortcut takes up to 15 digits, so 16 and 17 show that longer texts pass on to the full
  // conversion with the same result.
  for (int digits = 1; digits <= 17; ++digits) {
    // Position 0 puts the point before the digits, as in ".123"; position `digits` is never
    // reached by the inner loop and leaves the text without a point.
    for (int point = 0; point <= digits; ++point) {
      for (int trial = 0; trial < 200; ++trial) {
        std::string text;
        for (int i = 0; i < digits; ++i) {
          if (i == point) text += '.';
          // Extremes as well as random digits: all nines, one and zeros.
          const int kind = trial % 4;
          // Fifteen nines are the largest number the shortcut has to hold, and still below 2^53 =
          // 9007199254740992; sixteen nines are above it. Kinds 2 and 3 both give random digits.
          text += kind == 0   ? '9'
                  : kind == 1 ? (i == 0 ? '1' : '0')
                              : static_cast<char>('0' + random() % 10);
        }
        // Gives half of the texts without a point a trailing one, as in "123.", which counts as
        // zero fraction digits.
        if (point == digits && trial % 2 == 0) text += '.';
        // readPlainDecimal turns down a number followed by an x, so a third of the trials take the
        // full conversion inside leadingNumber and must still stop before the x.
        if (trial % 3 == 0) text += "x";
        double expected = 0.0;
        // The reference: a direct full conversion of the unsigned text, which stops by itself at
        // the added x.
        std::from_chars(text.data(), text.data() + text.size(), expected);
        EXPECT_EQ(leadingNumber(text), expected) << text;
        EXPECT_EQ(leadingNumber("-" + text), -expected) << text;
      }
    }
  }
}

// The same bits as the C library's strtod gives for `text` in the "C"
// locale (any NaN for a NaN); 0 where strtod takes no number.
::testing::AssertionResult readsAsStrtod(const std::string& text) {
  // strtod follows the process's locale, so this is a fair reference only while the decimal
  // separator is a point.
  const double expected = std::strtod(text.c_str(), nullptr);
  const double value = leadingNumber(text);
  // For a NaN any NaN will do, since payload and sign may differ. Everything else is compared by
  // its bytes, which also tells -0 from +0.
  if (std::isnan(expected) ? std::isnan(value)
                           : std::memcmp(&value, &expected, sizeof value) == 0) {
    return ::testing::AssertionSuccess();
  }
  // "%a" writes a double exactly in hexadecimal, so a difference in the last bit shows; the
  // longest such text, about 24 characters, fits in 40.
  char shown[2][40];
  std::snprintf(shown[0], sizeof shown[0], "%a", value);
  std::snprintf(shown[1], sizeof shown[1], "%a", expected);
  // Some texts run to 800 digits and more, so the message shows only the first 120 characters.
  return ::testing::AssertionFailure()
         << "'" << text.substr(0, 120) << (text.size() > 120 ? "...'" : "'") << " reads as "
         << shown[0] << ", strtod gives " << shown[1];
}

// Carries no expected value: strtod supplies it when the test runs.
struct StrtodCase {
  std::string label;
  std::string text;
};

void PrintTo(const StrtodCase& c, std::ostream* os) { *os << c.label; }

class LeadingNumberStrtodTest : public ::testing::TestWithParam<StrtodCase> {};

TEST_P(LeadingNumberStrtodTest, GivesStrtodsBits) {
  EXPECT_TRUE(readsAsStrtod(GetParam().text));
  // A second sign makes no number, for which C runtimes return zeros of
  // either sign (Windows' a negative one): only an unsigned text is negated.
  if (GetParam().text.starts_with('+') || GetParam().text.starts_with('-')) return;
  // Appended, not "-" + text: GCC 12 warns (-Wrestrict), falsely, about that.
  std::string negative = "-";
  negative += GetParam().text;
  EXPECT_TRUE(readsAsStrtod(negative));
}

// Every way a decimal can round: halfway between two doubles (to even), just
// either side of halfway with many digits, the edges of the denormals and of
// overflow, and mantissas longer than any double.
INSTANTIATE_TEST_SUITE_P(
    Texts, LeadingNumberStrtodTest,
    ::testing::Values(
        StrtodCase{"HalfwayToEvenDown", "9007199254740993"},
        StrtodCase{"HalfwayToEvenUp", "9007199254740995"},
        StrtodCase{"JustAboveHalfway", "9007199254740993.000000000000000000000001"},
        StrtodCase{"JustBelowHalfway", "9007199254740992.999999999999999999999999"},
        StrtodCase{"HalfwayAfterOne", "1.00000000000000011102230246251565404236316680908203125"},
        StrtodCase{"AboveHalfwayAfterOne",
                   "1.00000000000000011102230246251565404236316680908203126"},
        StrtodCase{"BelowHalfwayAfterOne",
                   "1.00000000000000011102230246251565404236316680908203124"},
        StrtodCase{"SeventeenDigits", "0.30000000000000004"},
        StrtodCase{"TwentyDigits", "12345678901234567890"}, StrtodCase{"PointOne", "0.1"},
        StrtodCase{"MantissaOf800Digits",
                   std::string("9007199254740993").append(784, '0') + "1e-784"},
        StrtodCase{"MantissaOf800NinesAfterAPoint", std::string("0.").append(800, '9')},
        StrtodCase{"HalfwayFollowedBy800Zeros", std::string("9007199254740993.").append(800, '0')},
        StrtodCase{"LeadingZeros", std::string(500, '0') + "1.5"},
        StrtodCase{"LeadingZerosAfterPoint",
                   std::string("0.").append(320, '0') + "4940656458412465"},
        StrtodCase{"LargestDouble", "1.7976931348623157e308"},
        StrtodCase{"RoundsDownToLargest", "1.7976931348623158e308"},
        StrtodCase{"HalfwayToOverflow", "1.797693134862315807937289714053e308"},
        StrtodCase{"Overflows", "1.7976931348623159e308"},
        StrtodCase{"SmallestNormal", "2.2250738585072014e-308"},
        StrtodCase{"LargestDenormal", "2.2250738585072009e-308"},
        StrtodCase{"BetweenDenormalAndNormal", "2.2250738585072011e-308"},
        StrtodCase{"SmallestDenormal", "4.9406564584124654e-324"},
        StrtodCase{"BelowHalfTheSmallestDenormal", "2.4703282292062327e-324"},
        StrtodCase{"AboveHalfTheSmallestDenormal", "2.4703282292062328e-324"},
        StrtodCase{"ExactlyHalfTheSmallestDenormal", "2.470328229206232720882538139e-324"},
        StrtodCase{"DenormalHalfway",
                   "7.4109846876186981626485318930233205854758970392148714663837"
                   "852375101326090531312779794975454245398856969484704316857659"
                   "638998506553390969459816219401617281718945106978546710679176"
                   "872575177347315553307795408549809608457500958111373034747658"
                   "096871009590975442271004757307809711118935784838675653998783"
                   "503015228055934046593739791790738723868299395818481660169122"
                   "019456499931289311441600845764327210728220669744426007046474"
                   "06e-324"},
        StrtodCase{"ExponentEdgeOfZero", "1e-324"}, StrtodCase{"ExponentEdgeOfInfinity", "1e309"},
        StrtodCase{"ExponentFarBeyond", "1e99999"}, StrtodCase{"ZeroWithHugeExponent", "0e99999"},
        StrtodCase{"ManyDigitsHugeExponent", std::string(400, '1') + "e-400"},
        StrtodCase{"Plus", "+2.5"}, StrtodCase{"HexHalfway", "0x1.00000000000008p0"},
        StrtodCase{"HexJustAboveHalfway", "0x1.000000000000080000001p0"},
        StrtodCase{"HexDenormalEdge", "0x0.0000000000001p-1022"},
        StrtodCase{"InfinityPrefix", "infinitx"}, StrtodCase{"NanWithText", "nan(abc)x"}),
    testing::CaseLabel());

// Texts of every shape at random, and the halfway points between random
// neighbouring doubles written out exactly, then cut short or nudged either
// side: the same bits as strtod every time.
TEST(LeadingNumberTest, RandomTextsReadAsStrtod) {
  // Seeded with a constant, so the same texts come up in each run.
  std::mt19937_64 random(29);
  const auto digitsOf = [&](std::size_t count) {
    std::string digits;
    for (std::size_t i = 0; i < count; ++i) digits += static_cast<char>('0' + random() % 10);
    return digits;
  };
  for (int trial = 0; trial < 100000; ++trial) {
    std::string text = random() % 4 == 0 ? "-" : "";
    // Mostly 1 to 25 digits, around the precision of a double; one text in eight has 1 to 800, far
    // more than a double can tell apart.
    const std::size_t count = random() % 8 == 0 ? 1 + random() % 800 : 1 + random() % 25;
    std::string digits = digitsOf(count);
    // The position runs from 0 to the number of digits, so the point can also come first or last.
    if (random() % 3 == 0) digits.insert(random() % (digits.size() + 1), 1, '.');
    // Up to 29 leading zeros, which add length but no value when they stand before the point.
    if (random() % 5 == 0) digits.insert(0, std::string(random() % 30, '0'));
    text += digits;
    if (random() % 2 == 0) {
      text += random() % 2 == 0 ? "e" : "E";
      // Exponents from -350 to 349 reach past both ends of the double range, so overflow and
      // underflow occur as well. The cast comes before the subtraction because random() is
      // unsigned and would wrap below 350.
      const long exponent = static_cast<long>(random() % 700) - 350;
      text += std::to_string(exponent);
    }
    // The number has to end before this tail. After a lone "0" it makes "0x,", which must read as
    // the 0 before the x.
    if (random() % 6 == 0) text += "x,";
    // ASSERT ends the test at the first mismatch, where EXPECT could print up to 100000 of them.
    ASSERT_TRUE(readsAsStrtod(text));
  }
  // A halfway point needs one bit more than the 53 of a double. Where long double is no wider than
  // double, as with MSVC, this part is left out.
  if constexpr (std::numeric_limits<long double>::digits >= 64) {
    // A long double holds the halfway point between two doubles exactly.
    for (int trial = 0; trial < 3000; ++trial) {
      double value;
      // The mask clears the sign and the lowest exponent bit. The exponent can then never be all
      // ones, so the value is neither negative nor an infinity or a NaN.
      const std::uint64_t bits = random() & 0x7FEFFFFFFFFFFFFFu;
      std::memcpy(&value, &bits, sizeof value);
      // For the neighbours 1 and 1 + 2^-52 this is 1 + 2^-53, the HalfwayAfterOne text of the
      // table above.
      const long double halfway =
          (static_cast<long double>(value) + static_cast<long double>(std::nextafter(
                                                 value, std::numeric_limits<double>::infinity()))) /
          2;
      std::vector<char> exact(1200);
      // These points have fewer than 800 significant digits, so 1100 places write them out in
      // full. With the leading digit, the point, an exponent such as "e-324" and the terminating
      // zero that is 1108 characters, within the buffer.
      std::snprintf(exact.data(), exact.size(), "%.1100Le", halfway);
      std::string text = exact.data();
      // Splits off the exponent, so that digits can be added to or taken from the end of the
      // mantissa without changing the scale.
      const std::size_t exponentAt = text.find('e');
      std::string mantissa = text.substr(0, exponentAt);
      const std::string exponent = text.substr(exponentAt);
      while (mantissa.back() == '0') mantissa.pop_back();
      // The exact tie, which has to round to the neighbour with the even last bit.
      ASSERT_TRUE(readsAsStrtod(mantissa + exponent));
      // One more digit puts the text just above the tie, so the reader may not stop looking after
      // the digits that a double needs.
      ASSERT_TRUE(readsAsStrtod(mantissa + "1" + exponent));
      std::string below = mantissa;
      // Takes one from the last digit, borrowing through zeros and skipping the point: "1.25"
      // becomes "1.24", and "2." becomes "1.". The decrement inside the condition lets the
      // unsigned index reach 0 without wrapping in the body.
      for (std::size_t at = below.size(); at-- > 0;) {
        if (below[at] == '.') continue;
        if (below[at] != '0') {
          --below[at];
          break;
        }
        below[at] = '9';
      }
      // The nines bring the lowered text back to just under the tie: 1.25 is tested as 1.249999.
      ASSERT_TRUE(readsAsStrtod(below + "9999" + exponent));
      // Cuts the text off after this many digits behind the point; the 2 added below stands for
      // the leading digit and the point. Most cuts fall close to the 17 significant digits that
      // identify a double.
      for (const std::size_t kept : {17, 18, 19, 20, 40}) {
        if (kept + 2 < mantissa.size()) {
          ASSERT_TRUE(readsAsStrtod(mantissa.substr(0, kept + 2) + exponent));
        }
      }
    }
  }
}

TEST(LeadingNumberTest, DecimalCommaLocaleChangesNothing) {
  // Copied into a string, because a later setlocale call may overwrite the text that the returned
  // pointer refers to.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  // The second locale is tried only if the first is not installed. When both calls fail the locale
  // is unchanged, so skipping needs no restore.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr &&
      std::setlocale(LC_ALL, "fr_FR.UTF-8") == nullptr) {
    GTEST_SKIP() << "no decimal-comma locale installed";
  }
  // A reader that followed this locale would stop at the point and give 0.
  EXPECT_EQ(leadingNumber("0.5"), 0.5);
  // Put back for the tests that run later in the same process, whose strtod would otherwise expect
  // a decimal comma. The check above is an EXPECT, so this line runs even if it fails.
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace plenvik
