/*
 * Feeds usage texts to manPageFromUsage and looks for stretches of roff in the page it returns.
 * The parameterised test runs one small text per case, each built around one rule of the
 * conversion, and compares just the lines that rule produces. A second test converts the real text
 * of usageText() and checks option tags, some exit statuses and the order of the sections.
 */
#include "man_page.h"

#include "command_line.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace plenvik::cli {
namespace {

// `usage` may be a fragment: a text without a "Usage: " line still gives a page, only without a
// SYNOPSIS section.
struct PageCase {
  const char* label;
  const char* usage;
  const char* expected;  // roff lines that must stand in the page, in a row
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in PageCase's
// namespace; without it a failure would show the struct as raw bytes.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.label; }

class ManPageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(ManPageTest, TurnsTheUsageTextIntoRoff) {
  const PageCase& c = GetParam();
  const std::string page = manPageFromUsage(c.usage, "9.8.7");
  EXPECT_NE(page.find(c.expected), std::string::npos) << page;
}

// Two cases pin down where an option ends. In "  --no-warnings no warnings about" the blank at
// index 15 ends it, though no gap of two blanks follows. In "      --line-end=crlf  frames" index
// 15 is the "d" of "end", so the gap at index 21 ends it instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManPageTest,
    ::testing::Values(
        PageCase{"HeaderNamesTheVersion", "Usage: p X\n",
                 ".TH PLENVIK 1 \"\" \"plenvik 9.8.7\" \"User Commands\"\n.SH NAME\n"},
        PageCase{"SynopsisMarksThePlaceholders", "Usage: plenvik [OPTION]... DEFINITION RAW\n",
                 ".SH SYNOPSIS\n.B plenvik\n[\\fIOPTION\\fR]... \\fIDEFINITION\\fR "
                 "\\fIRAW\\fR\n"},
        PageCase{"ParagraphsBeforeTheOptionsDescribe", "Usage: p\n\nOne line\nand more.\n\nTwo.\n",
                 ".SH DESCRIPTION\nOne line and more.\n.PP\nTwo.\n"},
        PageCase{"HeadingRemarkOpensTheSection", "Options (before the paths; \"--\" ends them):\n",
                 ".SH OPTIONS\nBefore the paths; \"\\-\\-\" ends them.\n"},
        PageCase{"OptionEndsAtTheDescriptionColumn",
                 "Options:\n  --no-warnings no warnings about\n                a definition\n",
                 ".TP\n\\fB\\-\\-no\\-warnings\\fR\nno warnings about a definition\n"},
        PageCase{"ShortAndLongOption", "Options:\n  -q, --quiet   no progress line\n",
                 ".TP\n\\fB\\-q, \\-\\-quiet\\fR\nno progress line\n"},
        PageCase{"LongOptionEndsAtTwoBlanks",
                 "Options:\n      --line-end=crlf  frames end at CR LF (the default)\n",
                 ".TP\n\\fB\\-\\-line\\-end=crlf\\fR\nframes end at CR LF (the default)\n"},
        PageCase{"OptionsFollowOneAnother",
                 "Options:\n  -h, --help    show this\n      --version show that\n",
                 "show this\n.TP\n\\fB\\-\\-version\\fR\nshow that\n"},
        PageCase{"ExitStatusIsItsOwnSection",
                 "Options:\n  -h            help\n\nExit status: 0 when fine,\n2 when not.\n",
                 "help\n.SH \"EXIT STATUS\"\n0 when fine, 2 when not.\n"},
        PageCase{"HyphensOfWordsStayHyphens", "Usage: p\n\nA MAT-file, not --force.\n",
                 "A MAT-file, not \\-\\-force.\n"},
        PageCase{"BackslashIsPrinted", "Usage: p\n\nends at \\n\n", "ends at \\en\n"},
        PageCase{"NoLineBeginsWithAControlCharacter", "Usage: p\n\n.mat files and 'x'\n",
                 "\\&.mat files and 'x'\n"}),
    testing::CaseLabel());

// The page of the real usage text holds each of its options and its exit
// statuses, so that `man plenvik` and `plenvik --help` agree.
TEST(ManPageTest, HoldsEveryOptionOfTheUsageText) {
  const std::string page = manPageFromUsage(usageText(), "1.0");
  for (const char* tag :
       {"\\fB\\-\\-stats\\fR", "\\fB\\-q, \\-\\-quiet\\fR", "\\fB\\-\\-format=netcdf\\fR",
        "\\fB\\-\\-threads=N\\fR", "\\fB\\-\\-line\\-end=lf\\fR", "\\fB\\-\\-force\\fR",
        "\\fB\\-h, \\-\\-help\\fR", "\\fB\\-\\-version\\fR"}) {
    // The ".TP" before and the line end after make this match the option's own tag line, not a
    // mention of the option in prose.
    EXPECT_NE(page.find(".TP\n" + std::string(tag) + "\n"), std::string::npos) << tag;
  }
  const std::size_t exitStatus = page.find(".SH \"EXIT STATUS\"\n");
  // Fatal, because npos is the greatest size_t and would let the last comparison below pass
  // without the section.
  ASSERT_NE(exitStatus, std::string::npos);
  for (const char* status : {"130", "143", "at most 4"}) {
    EXPECT_NE(page.find(status), std::string::npos) << status;
  }
  // A missing heading fails as well: its npos stands on the left of one of these three comparisons
  // and is less than nothing.
  EXPECT_LT(page.find(".SH SYNOPSIS"), page.find(".SH DESCRIPTION"));
  EXPECT_LT(page.find(".SH DESCRIPTION"), page.find(".SH OPTIONS"));
  EXPECT_LT(page.find(".SH OPTIONS"), exitStatus);
}

}  // namespace
}  // namespace plenvik::cli
