/*
 * Holds the number formatting to what C's printf writes, character for character. Doubles pass
 * through both formatters as a parameter list of near ties, signed zeros and extremes; NaN and the
 * infinities are compared with literal spellings instead. Integers, among them the limits of the
 * 16- and 32-bit types, go through "%lld".
 */
#include "number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace plenvik {
namespace {

std::string fixed(double value) {
  char text[kMaxFixedText];
  // fixedText writes no terminating null, so its returned length must bound the string.
  return std::string(text, fixedText(value, text));
}

std::string printfFixed(double value) {
  // The longest text is that of lowest(): a sign, 309 digits, a point and six decimals, 317
  // characters before the null.
  char text[400];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

class FixedTextTest : public ::testing::TestWithParam<double> {};

TEST_P(FixedTextTest, MatchesPrintf) {
  EXPECT_EQ(fixed(GetParam()), printfFixed(GetParam()));
}

// 1e22 has the binary exponent 73 - 52 = 21, above the exact path's limit of 10, so it goes to
// to_chars; denorm_min, at -1074, becomes zero at once.
INSTANTIATE_TEST_SUITE_P(
    AwkwardValues, FixedTextTest,
    ::testing::Values(0.0, -0.0, 1.0, -12.5, 0.5, 0.0000005, 0.0000015, 0.0000025,
                      -0.0000005, 2.5e-7, 1.0000005, 0.1234565, 999999.9999995, 1e300,
                      -1e300, 1e22, 1e23, 123456789012345678.0,
                      std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                      std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
                      -std::numeric_limits<double>::denorm_min(),
                      static_cast<double>(std::numeric_limits<float>::max()),
                      static_cast<double>(std::numeric_limits<float>::denorm_min()),
                      static_cast<double>(3.14159274f), 4294967295.0));

TEST(FixedTextTest, NotANumberAndInfinitiesAsPrintf) {
  // printf spells the sign of a NaN too.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(fixed(nan), "nan");
  EXPECT_EQ(fixed(-nan), "-nan");
  EXPECT_EQ(fixed(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(fixed(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(IntegerTextTest, MatchesPrintf) {
  for (const long long value : {0LL, 1LL, -1LL, 32767LL, -32768LL, 65535LL, 2147483647LL,
                                -2147483648LL, 4294967295LL}) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%lld", value);
    char text[kMaxIntegerText];
    EXPECT_EQ(std::string(text, integerText(value, text)), expected);
  }
}

}  // namespace
}  // namespace plenvik
