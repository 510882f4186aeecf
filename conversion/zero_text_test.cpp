/*
 * Runs isZeroNumberText over a table of texts, one test case per entry, then repeats a few checks
 * under a locale whose decimal mark is a comma. The table mixes texts without a number,
 * hexadecimal and special forms, and values at both ends of double's range. The locale is
 * process-wide, so the second test puts the old one back.
 */
#include "zero_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace plenvik {
namespace {

struct ZeroCase {
  std::string text;
  bool zero;
};

class ZeroTextTest : public ::testing::TestWithParam<ZeroCase> {};

TEST_P(ZeroTextTest, ReadsTheLeadingNumberAsStrtodWould) {
  EXPECT_EQ(isZeroNumberText(GetParam().text), GetParam().zero) << GetParam().text;
}

// The exponent alone does not decide: 0.00000001e-315 is 1e-323, which a denormal can hold, but
// 0.00000001e-316 is 1e-324, under half the smallest denormal (about 4.9e-324), and rounds to
// zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZeroTextTest,
    ::testing::Values(
        ZeroCase{"0", true}, ZeroCase{"-0", true}, ZeroCase{"+0.000", true},
        ZeroCase{"0e5", true}, ZeroCase{"", true}, ZeroCase{"abc", true},
        ZeroCase{".", true}, ZeroCase{"-", true}, ZeroCase{"--5", true},
        ZeroCase{"+-5", true}, ZeroCase{"1.5", false}, ZeroCase{"4e2", false},
        ZeroCase{"+1.50", false}, ZeroCase{"7x", false}, ZeroCase{".5", false},
        ZeroCase{"0.0001", false}, ZeroCase{"00012", false}, ZeroCase{"0x", true},
        ZeroCase{"0x0", true}, ZeroCase{"0x1A", false}, ZeroCase{"0X.8", false},
        ZeroCase{"0x-1", true}, ZeroCase{"0xg", true}, ZeroCase{"inf", false},
        ZeroCase{"-Infinity", false}, ZeroCase{"nan", false}, ZeroCase{"NaN(1)", false},
        ZeroCase{"in", true}, ZeroCase{"\n\v\f\r0", true}, ZeroCase{"\r5", false},
        ZeroCase{"1e-400", true},    // underflows to zero
        ZeroCase{"1e-320", false},   // a denormal is not zero
        ZeroCase{"0.00000001e-315", false}, ZeroCase{"0.00000001e-316", true}, ZeroCase{"1e+400", false},
        ZeroCase{"1e", false}, ZeroCase{"0e", true}, ZeroCase{"5e-", false},
        ZeroCase{"0x1p-2000", true}, ZeroCase{"0x1p-1074", false},
        ZeroCase{"1e-99999999999999999999", true},
        ZeroCase{"0." + std::string(400, '0') + "1", true},
        ZeroCase{"0." + std::string(250, '0') + "1", false}));

TEST(ZeroTextTest, DecimalCommaLocaleChangesNothing) {
  // Copied, because later setlocale calls may overwrite the returned string.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr &&
      std::setlocale(LC_ALL, "fr_FR.UTF-8") == nullptr) {
    GTEST_SKIP() << "no decimal-comma locale installed";
  }
  EXPECT_FALSE(isZeroNumberText("0.5"));
  // The number ends at the comma, leaving "0"; a locale-bound strtod would read 0.5.
  EXPECT_TRUE(isZeroNumberText("0,5"));
  EXPECT_TRUE(isZeroNumberText("0.0"));
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace plenvik
