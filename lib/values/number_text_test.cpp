/*
 * Checks the decimal writers byte for byte against the C library's snprintf. For doubles, fixed
 * and printfFixed turn one value into both texts, and the tests compare them over a table of
 * chosen values and then over a repeatable stream of generated ones. Signed and unsigned integers
 * are compared the same way inside their own loops. Values that are not finite are compared with
 * literal spellings instead.
 */
#include "values/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

#include "testing/test_support.h"

namespace plenvik {
namespace {

// fixedText writes no terminating null, so the string is built from the returned length. The
// buffer is exactly kMaxFixedText bytes, which leaves no slack for a longer text.
std::string fixed(double value) {
  char text[kMaxFixedText];
  return std::string(text, fixedText(value, text));
}

std::string printfFixed(double value) {
  // The longest "%f" text is 317 characters, as for the lowest double, and snprintf adds a null,
  // so 400 bytes never truncate the reference.
  char text[400];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

struct FixedCase {
  const char* label;
  double value;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label where it would
// otherwise dump the struct's bytes.
void PrintTo(const FixedCase& c, std::ostream* os) { *os << c.label; }

class FixedTextTest : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedTextTest, MatchesPrintf) {
  EXPECT_EQ(fixed(GetParam().value), printfFixed(GetParam().value));
}

// The values sit where the paths of fixedText meet. 0.0078125 times 10^6 is exactly 7812.5 and
// goes down to the even 7812, while 0.0234375 gives 23437.5 and goes up to 23438. The doubles
// nearest 18446744073709.551 and .553 lie on either side of 2^64 millionths, the limit of the
// 128-bit path; the second goes to to_chars. Minus zero must keep its sign, which comes from the
// sign bit.
INSTANTIATE_TEST_SUITE_P(
    AwkwardValues, FixedTextTest,
    ::testing::Values(
        FixedCase{"Zero", 0.0}, FixedCase{"MinusZero", -0.0}, FixedCase{"One", 1.0},
        FixedCase{"MinusTwelveAndAHalf", -12.5}, FixedCase{"Half", 0.5},
        FixedCase{"HalfAMillionth", 0.0000005}, FixedCase{"OneAndAHalfMillionths", 0.0000015},
        FixedCase{"TwoAndAHalfMillionths", 0.0000025}, FixedCase{"MinusHalfAMillionth", -0.0000005},
        FixedCase{"AQuarterMillionth", 2.5e-7}, FixedCase{"OneAndHalfAMillionth", 1.0000005},
        FixedCase{"FiveInTheSeventhDecimal", 0.1234565},
        FixedCase{"RoundsUpToAMillion", 999999.9999995}, FixedCase{"TenToThe300", 1e300},
        FixedCase{"MinusTenToThe300", -1e300}, FixedCase{"TenToThe22", 1e22},
        FixedCase{"TenToThe23", 1e23}, FixedCase{"EighteenDigits", 123456789012345678.0},
        FixedCase{"LargestDouble", std::numeric_limits<double>::max()},
        FixedCase{"LowestDouble", std::numeric_limits<double>::lowest()},
        FixedCase{"SmallestNormalDouble", std::numeric_limits<double>::min()},
        FixedCase{"SmallestDenormal", std::numeric_limits<double>::denorm_min()},
        FixedCase{"MinusSmallestDenormal", -std::numeric_limits<double>::denorm_min()},
        FixedCase{"LargestFloat", static_cast<double>(std::numeric_limits<float>::max())},
        FixedCase{"SmallestFloatDenormal",
                  static_cast<double>(std::numeric_limits<float>::denorm_min())},
        FixedCase{"PiAsFloat", static_cast<double>(3.14159274f)},
        FixedCase{"LargestUnsigned32", 4294967295.0},
        // Exact ties at the sixth decimal round half to even.
        FixedCase{"TieRoundsDownToEven", 0.0078125}, FixedCase{"TieRoundsUpToEven", 0.0234375},
        FixedCase{"NegativeTieRoundsToEven", -0.0078125},
        FixedCase{"HalfAndHalfAMillionth", 0.5000005},
        FixedCase{"TwoToTheMinus20", 1.0 / 1024 / 1024},
        FixedCase{"LargeIntegerPartEnding551", 18446744073709.551},
        FixedCase{"LargeIntegerPartEnding553", 18446744073709.553}, FixedCase{"TenToThe13", 1e13},
        FixedCase{"TwoToTheMinus20InDecimals", 9.5367431640625e-7},
        FixedCase{"RoundsToTheSmallestDenormal", 2.5e-324},
        FixedCase{"SevenDecimalsAfterHundreds", 123.4567895}),
    testing::CaseLabel());

TEST(FixedTextTest, MatchesPrintfOnManyRandomValues) {
  // A xorshift generator: the seed must not be zero, since zero only yields zero again. Being
  // fixed, it makes the draw number in a failure message enough to find the value again.
  std::uint64_t state = 88172645463325252ull;
  for (int draw = 0; draw < 200000; ++draw) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // Random bit patterns cover every exponent; scaled draws stress rounding.
    double value;
    std::memcpy(&value, &state, sizeof value);
    // The shift leaves 53 bits, which a double holds exactly. Dividing by 1e9 gives values up to
    // about 9007199 with digits beyond the sixth decimal, so rounding matters.
    if (draw % 2 == 0) value = static_cast<double>(static_cast<std::int64_t>(state >> 11)) / 1e9;
    // Narrowing comes after scaling, so draw 6 is a scaled value passed through float and draw 9 a
    // raw bit pattern passed through float.
    if (draw % 3 == 0) value = static_cast<double>(static_cast<float>(value));
#if defined(_WIN32)
    // The Windows printf drops the sign of a NaN; the column file keeps it on
    // every platform, as NotANumberAndInfinitiesAsPrintf checks.
    if (std::isnan(value)) continue;
#endif
    // ASSERT ends the test at the first mismatch, so one fault does not report thousands of draws.
    ASSERT_EQ(fixed(value), printfFixed(value)) << draw;
  }
}

TEST(FixedTextTest, NotANumberAndInfinitiesAsPrintf) {
  // printf spells the sign of a NaN too.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(fixed(nan), "nan");
  // Negation flips the sign bit, which fixedText reads with signbit; comparing a NaN with zero
  // would not reveal it.
  EXPECT_EQ(fixed(-nan), "-nan");
  EXPECT_EQ(fixed(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(fixed(-std::numeric_limits<double>::infinity()), "-inf");
}

// The values step across each digit count that decimalDigits tells apart, such as 9999 and 10000,
// where it divides and goes round again. INT64_MIN has no positive counterpart in 64 signed bits,
// so it checks that the magnitude is negated as unsigned.
TEST(IntegerTextTest, MatchesPrintf) {
  for (const long long value : {0LL,
                                1LL,
                                -1LL,
                                9LL,
                                10LL,
                                99LL,
                                100LL,
                                999LL,
                                1000LL,
                                9999LL,
                                10000LL,
                                99999LL,
                                100000LL,
                                32767LL,
                                -32768LL,
                                65535LL,
                                2147483647LL,
                                -2147483648LL,
                                4294967295LL,
                                1000000000000LL,
                                static_cast<long long>(INT64_MAX),
                                static_cast<long long>(INT64_MIN)}) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%lld", value);
    char text[kMaxIntegerText];
    EXPECT_EQ(std::string(text, integerText(value, text)), expected);
  }
}

// 4294967295 and 4294967296 lie on either side of writeUnsigned's switch from 32-bit to 64-bit
// arithmetic. From 9223372036854775808 on, a signed reading would print a minus sign.
TEST(NumberTextTest, UnsignedTextMatchesPrintf) {
  for (const unsigned long long value :
       {0ULL, 9ULL, 4294967295ULL, 4294967296ULL, 9223372036854775807ULL, 9223372036854775808ULL,
        10000000000000000000ULL, 18446744073709551615ULL}) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%llu", value);
    char text[kMaxIntegerText];
    EXPECT_EQ(std::string(text, unsignedText(value, text)), expected);
  }
}

}  // namespace
}  // namespace plenvik
