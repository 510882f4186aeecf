/*
 * Runs matlabNames on lists of column names, one table row per rule, and compares the whole result
 * in order, so a row fixes which duplicate keeps the plain name.
 */
#include "column_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plenvik {
namespace {

struct NamesCase {
  // Ends the generated test's name, so GoogleTest needs it unique and made of letters, digits or
  // underscores.
  std::string label;
  std::vector<std::string> names;
  std::vector<std::string> expected;
};

class ColumnNamesTest : public ::testing::TestWithParam<NamesCase> {};

TEST_P(ColumnNamesTest, GivesValidUniqueNames) {
  // Passed in every case; a column with either name gets "_2" even on its first appearance.
  const std::string_view reserved[] = {"plenvik_info", "checksum_ok"};
  EXPECT_EQ(matlabNames(GetParam().names, reserved), GetParam().expected);
}

// Longer than the 63 characters kept; the repeat keeps 61 so that "_2" still fits.
const std::string kLong(70, 'L');

// In SuffixSkipsATakenName the second "A" cannot become "A_2", already present, so "A_3" is
// expected.
INSTANTIATE_TEST_SUITE_P(
    Rule, ColumnNamesTest,
    ::testing::Values(
        NamesCase{"ValidStaysAsItIs", {"DEPTH", "air_temp2"}, {"DEPTH", "air_temp2"}},
        NamesCase{"InvalidCharactersBecomeUnderscores",
                  {"WIND-SPEED", "a.b/c$"},
                  {"WIND_SPEED", "a_b_c_"}},
        NamesCase{"NonLetterStartGetsPrefix", {"1A", "_T", "-x"}, {"x1A", "x_T", "x_x"}},
        NamesCase{"EmptyGetsPrefix", {""}, {"x"}},
        NamesCase{"NonAsciiBytesBecomeUnderscores", {"T\xC2\xB0"}, {"T__"}},
        NamesCase{
            "RepeatsGetSuffixes", {"DEPTH", "DEPTH", "DEPTH"}, {"DEPTH", "DEPTH_2", "DEPTH_3"}},
        NamesCase{"SuffixSkipsATakenName", {"A_2", "A", "A"}, {"A_2", "A", "A_3"}},
        NamesCase{"CleanedNamesThatMeet", {"A-B", "A_B"}, {"A_B", "A_B_2"}},
        NamesCase{"CaseMatters", {"depth", "DEPTH"}, {"depth", "DEPTH"}},
        NamesCase{"ReservedNamesAreAvoided",
                  {"plenvik_info", "checksum_ok"},
                  {"plenvik_info_2", "checksum_ok_2"}},
        NamesCase{"LongNamesAreCut",
                  {kLong, kLong},
                  {std::string(63, 'L'), std::string(61, 'L') + "_2"}}),
    [](const ::testing::TestParamInfo<NamesCase>& info) { return info.param.label; });

}  // namespace
}  // namespace plenvik
