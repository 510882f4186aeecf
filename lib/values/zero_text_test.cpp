/*
 * Runs a table of texts through isZeroNumberText and compares each answer with the expected one.
 * The rows reach its different exits: the shortcut for a non-zero first digit, hexadecimal
 * numbers, words such as "inf", texts without a number, and decimals whose magnitude decides
 * whether a full conversion is needed.
 */
#include "values/zero_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "testing/test_support.h"

namespace plenvik {
namespace {

struct ZeroCase {
  const char* label;
  // Owned, since isZeroNumberText takes only a view and some rows build their text from hundreds
  // of repeated digits.
  std::string text;
  bool zero;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in ZeroCase's namespace.
void PrintTo(const ZeroCase& c, std::ostream* os) { *os << c.label; }

class ZeroTextTest : public ::testing::TestWithParam<ZeroCase> {};

TEST_P(ZeroTextTest, ReadsTheLeadingNumberAsStrtodWould) {
  EXPECT_EQ(isZeroNumberText(GetParam().text), GetParam().zero) << GetParam().text;
}

// The first non-zero digit's exponent plus the written one picks the path: above -300 the answer
// is "not zero" without a conversion. For 689 threes with e-336 that is 688 - 336 = 352; for 100
// nines with e-500 it is 99 - 500 = -401, so the text is converted and underflows. 0.00000001e-315
// is 1e-323, still a denormal, while e-316 makes it 1e-324, which rounds to zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZeroTextTest,
    ::testing::Values(
        ZeroCase{"Zero", "0", true}, ZeroCase{"MinusZero", "-0", true},
        ZeroCase{"PlusZeroWithDecimals", "+0.000", true}, ZeroCase{"ZeroWithExponent", "0e5", true},
        ZeroCase{"Empty", "", true}, ZeroCase{"Letters", "abc", true},
        ZeroCase{"LonePoint", ".", true}, ZeroCase{"LoneMinus", "-", true},
        ZeroCase{"TwoMinuses", "--5", true}, ZeroCase{"PlusThenMinus", "+-5", true},
        ZeroCase{"Fraction", "1.5", false}, ZeroCase{"Exponent", "4e2", false},
        ZeroCase{"PlusAndTrailingZero", "+1.50", false}, ZeroCase{"NumberThenLetter", "7x", false},
        ZeroCase{"NoDigitBeforePoint", ".5", false}, ZeroCase{"SmallFraction", "0.0001", false},
        ZeroCase{"LeadingZeros", "00012", false}, ZeroCase{"HexPrefixAlone", "0x", true},
        ZeroCase{"HexZero", "0x0", true}, ZeroCase{"HexNonZero", "0x1A", false},
        ZeroCase{"HexFractionUpperCasePrefix", "0X.8", false},
        ZeroCase{"HexPrefixThenMinus", "0x-1", true}, ZeroCase{"HexPrefixThenNoDigit", "0xg", true},
        ZeroCase{"Infinity", "inf", false}, ZeroCase{"MinusInfinitySpelledOut", "-Infinity", false},
        ZeroCase{"NotANumber", "nan", false}, ZeroCase{"NotANumberWithPayload", "NaN(1)", false},
        ZeroCase{"InfinityCutShort", "in", true}, ZeroCase{"WhiteSpaceThenZero", "\n\v\f\r0", true},
        ZeroCase{"CarriageReturnThenFive", "\r5", false},
        ZeroCase{"UnderflowsToZero", "1e-400", true},
        ZeroCase{"DenormalIsNotZero", "1e-320", false},
        ZeroCase{"NearTheSmallestDenormal", "0.00000001e-315", false},
        ZeroCase{"BelowHalfTheSmallestDenormal", "0.00000001e-316", true},
        ZeroCase{"OverflowsToInfinity", "1e+400", false},
        ZeroCase{"ExponentWithoutDigits", "1e", false},
        ZeroCase{"ZeroThenExponentWithoutDigits", "0e", true},
        ZeroCase{"ExponentSignWithoutDigits", "5e-", false},
        ZeroCase{"HexUnderflowsToZero", "0x1p-2000", true},
        ZeroCase{"HexSmallestDenormal", "0x1p-1074", false},
        ZeroCase{"HugeNegativeExponent", "1e-99999999999999999999", true},
        ZeroCase{"LongFractionUnderflows", "0." + std::string(400, '0') + "1", true},
        ZeroCase{"LongFractionDenormal", "0." + std::string(250, '0') + "1", false},
        ZeroCase{"LongMantissaOverflowsDespiteNegativeExponent", std::string(689, '3') + "e-336",
                 false},
        ZeroCase{"LongMantissaUnderflowsWithNegativeExponent", std::string(100, '9') + "e-500",
                 true}),
    testing::CaseLabel());

}  // namespace
}  // namespace plenvik
