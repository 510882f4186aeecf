/*
 * Runs withProgramPrefix() over a table of lines and checks the exact text returned.
 */
#include "prefixed_reporter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace plenvik::cli {
namespace {

struct PrefixCase {
  std::string label;
  std::string line;
  std::string expected;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the label when it prints a
// case.
void PrintTo(const PrefixCase& c, std::ostream* os) { *os << c.label; }

class ProgramPrefixTest : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(ProgramPrefixTest, BeginsEveryMessageOnce) {
  EXPECT_EQ(withProgramPrefix(GetParam().line), GetParam().expected);
}

// "plenvik Error" lacks the ": " that the prefix check looks for, so it still gets the prefix, and
// an empty line yields the bare prefix.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProgramPrefixTest,
    ::testing::Values(
        PrefixCase{"LayoutErrorGetsIt", "Error: Negative field size in binary frame INSTRUMENT.\n",
                   "plenvik: Error: Negative field size in binary frame INSTRUMENT.\n"},
        PrefixCase{"PrefixedKeptAsItIs", "plenvik: Error: Cannot read 'x'.\n",
                   "plenvik: Error: Cannot read 'x'.\n"},
        PrefixCase{"NameWithoutColonIsNoPrefix", "plenvik Error\n", "plenvik: plenvik Error\n"},
        PrefixCase{"Empty", "", "plenvik: "}),
    [](const ::testing::TestParamInfo<PrefixCase>& info) { return info.param.label; });

}  // namespace
}  // namespace plenvik::cli
