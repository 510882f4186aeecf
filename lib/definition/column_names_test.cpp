/*
 * Checks matlabNames against a table of cases, each a list of column names with the exact list
 * expected back. All cases run through one parameterized test with the same two reserved names, so
 * order, prefixes, suffixes and cuts are compared together. The helpers build lists long enough to
 * leave the 64-entry stack array that the search for duplicates uses for short ones.
 */
#include "definition/column_names.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testing/test_support.h"

namespace plenvik {
namespace {

struct NamesCase {
  std::string label;
  std::vector<std::string> names;
  std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a parameter, rather
// than the bytes of the struct.
void PrintTo(const NamesCase& c, std::ostream* os) { *os << c.label; }

class ColumnNamesTest : public ::testing::TestWithParam<NamesCase> {};

TEST_P(ColumnNamesTest, GivesValidUniqueNames) {
  // These two count towards the 64 entries as well: 62 numbered names and one more make 65 with
  // them, just past the stack array.
  const std::string_view reserved[] = {"plenvik_info", "checksum_ok"};
  EXPECT_EQ(matlabNames(GetParam().names, reserved), GetParam().expected);
}

// Longer than the limit of 63, so two copies become equal only after the cut. The second is then
// shortened to 61 characters to leave room for "_2".
const std::string kLong(70, 'L');

// More columns than the few sorted on the stack.
std::vector<std::string> manyNames(std::size_t count) {
  // The names run from "N0" upwards and are all distinct, so a clash in a case comes from the name
  // that withName adds.
  std::vector<std::string> names;
  for (std::size_t index = 0; index < count; ++index) {
    std::string name = "N";
    name += std::to_string(index);
    names.push_back(std::move(name));
  }
  return names;
}

// Takes the list by value, so the caller's list stays as it was. The name goes last, as far as
// possible from the "N0" it may repeat.
std::vector<std::string> withName(std::vector<std::string> names, const std::string& name) {
  names.push_back(name);
  return names;
}

// Suffixes depend on the order of the names, because each final name is taken for those after it.
// In {"A", "A", "A_2", "B", "A_2_2", "A"} the second name becomes "A_2", which pushes the third to
// "A_2_2" and the fifth to "A_2_2_2"; the last finds "A_2" taken and gets "A_3". Keywords are
// looked up after cleaning, so "unwind-protect" gets the prefix but "end-" becomes "end_" and does
// not. The degree sign is two bytes in UTF-8, hence two underscores.
INSTANTIATE_TEST_SUITE_P(
    Rule, ColumnNamesTest,
    ::testing::Values(
        NamesCase{"ValidStaysAsItIs", {"DEPTH", "air_temp2"}, {"DEPTH", "air_temp2"}},
        NamesCase{"InvalidCharactersBecomeUnderscores",
                  {"WIND-SPEED", "a.b/c$"},
                  {"WIND_SPEED", "a_b_c_"}},
        NamesCase{"NonLetterStartGetsPrefix", {"1A", "_T", "-x"}, {"x1A", "x_T", "x_x"}},
        NamesCase{"EmptyGetsPrefix", {""}, {"x"}},
        NamesCase{
            "MatlabKeywordsGetPrefix",
            {"end",        "for",      "if",   "function", "break",  "case",      "catch",
             "classdef",   "continue", "else", "elseif",   "global", "otherwise", "parfor",
             "persistent", "return",   "spmd", "switch",   "try",    "while"},
            {"xend",        "xfor",      "xif",   "xfunction", "xbreak",  "xcase",      "xcatch",
             "xclassdef",   "xcontinue", "xelse", "xelseif",   "xglobal", "xotherwise", "xparfor",
             "xpersistent", "xreturn",   "xspmd", "xswitch",   "xtry",    "xwhile"}},
        NamesCase{"OctaveKeywordsGetPrefix",
                  {"do", "until", "unwind_protect", "unwind_protect_cleanup", "endfor", "endif",
                   "endwhile", "endfunction", "end_try_catch", "__FILE__"},
                  {"xdo", "xuntil", "xunwind_protect", "xunwind_protect_cleanup", "xendfor",
                   "xendif", "xendwhile", "xendfunction", "xend_try_catch", "x__FILE__"}},
        NamesCase{"KeywordsAreWholeAndCaseSensitive",
                  {"End", "END", "ending", "end2", "endx", "properties", "methods"},
                  {"End", "END", "ending", "end2", "endx", "properties", "methods"}},
        NamesCase{"CleanedIntoAKeyword", {"unwind-protect", "end-"}, {"xunwind_protect", "end_"}},
        NamesCase{
            "PrefixedKeywordMeetsItsName", {"xend", "end", "end"}, {"xend", "xend_2", "xend_3"}},
        NamesCase{"NonAsciiBytesBecomeUnderscores", {"T\xC2\xB0"}, {"T__"}},
        NamesCase{
            "RepeatsGetSuffixes", {"DEPTH", "DEPTH", "DEPTH"}, {"DEPTH", "DEPTH_2", "DEPTH_3"}},
        NamesCase{"SuffixSkipsATakenName", {"A_2", "A", "A"}, {"A_2", "A", "A_3"}},
        NamesCase{"ASuffixedNameIsTakenForLaterOnes",
                  {"A", "A", "A_2", "B", "A_2_2", "A"},
                  {"A", "A_2", "A_2_2", "B", "A_2_2_2", "A_3"}},
        NamesCase{"CleanedNamesThatMeet", {"A-B", "A_B"}, {"A_B", "A_B_2"}},
        NamesCase{"CaseMatters", {"depth", "DEPTH"}, {"depth", "DEPTH"}},
        NamesCase{"ReservedNamesAreAvoided",
                  {"plenvik_info", "checksum_ok"},
                  {"plenvik_info_2", "checksum_ok_2"}},
        NamesCase{"CleanedIntoAReservedName",
                  {"DEPTH", "checksum-ok", "TEMP"},
                  {"DEPTH", "checksum_ok_2", "TEMP"}},
        NamesCase{"CleanedNamesMeetFarApart",
                  {"A.1", "B", "C", "D", "E", "A-1"},
                  {"A_1", "B", "C", "D", "E", "A_1_2"}},
        NamesCase{"ManyDistinctNamesStay", manyNames(70), manyNames(70)},
        NamesCase{"ManyNamesFirstAndLastMeet", withName(manyNames(70), "N0"),
                  withName(manyNames(70), "N0_2")},
        NamesCase{"ManyNamesMeetAReservedName", withName(manyNames(62), "checksum_ok"),
                  withName(manyNames(62), "checksum_ok_2")},
        NamesCase{"LongNamesAreCut",
                  {kLong, kLong},
                  {std::string(63, 'L'), std::string(61, 'L') + "_2"}}),
    testing::CaseLabel());

}  // namespace
}  // namespace plenvik
