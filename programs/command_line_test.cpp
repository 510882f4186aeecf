/*
 * Checks the command line parser through two tables of cases and a few single tests. The first
 * table compares the action and, for conversions, the paths and two flags; the second pins the
 * exact wording of refusals, both as the parser stores it and as the user sees it. The single
 * tests take up what the first table has no field for: warnings, format, thread count, force, line
 * end and the usage text. The tests share only constants, so they can run alone or in any order.
 */
#include "command_line.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace plenvik::cli {
namespace {

using Action = CommandLine::Action;

// The cases fill this by position, so a new or moved field means changing each of them. `stats`,
// `quiet` and `paths` are compared for conversions only; other cases hold false and an empty list
// there as fillers.
struct LineCase {
  // Also becomes the last part of the test's name, so it must be unique within the table and hold
  // no spaces or dashes.
  const char* label;
  std::vector<std::string> arguments;
  Action action;
  bool stats;
  bool quiet;
  std::vector<std::string> paths;
};

// Names the case in test output instead of a dump of its bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.label; }

// The plain tests further down use the same suite name without a clash: the parameterised cases
// are registered with the prefix 'Cases/', and TEST does not use this class as its fixture.
class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, ReadsOptionsBeforeThePaths) {
  const LineCase& c = GetParam();
  const CommandLine line = parseCommandLine(c.arguments);
  // On a mismatch the parser's own error is printed, which tells why a line was refused that
  // should have converted.
  EXPECT_EQ(line.action, c.action) << line.error;
  // A parse that stops early keeps what it had read, which the cases do not describe: '--stats -h
  // x' returns help with `stats` already true, and 'd t r' is refused with three paths stored.
  // Comparing those fields would fail on correct results.
  if (c.action == Action::kConvert) {
    EXPECT_EQ(line.stats, c.stats);
    EXPECT_EQ(line.quiet, c.quiet);
    EXPECT_EQ(line.paths, c.paths);
  }
  // Holds both ways: a refusal must give a reason, and a conversion, help or version must leave
  // none behind.
  EXPECT_EQ(line.error.empty(), c.action != Action::kUsageError);
}

const std::vector<std::string> kPaths{"d", "t", "r", "o"};

// The lambda at the end replaces the running index in each test's name with the label, giving for
// example 'Cases/CommandLineTest.ReadsOptionsBeforeThePaths/Stats', which can be used as a filter.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        LineCase{"PathsOnly", {"d", "t", "r", "o"}, Action::kConvert, false, false, kPaths},
        LineCase{"Stats", {"--stats", "d", "t", "r", "o"}, Action::kConvert, true, false, kPaths},
        LineCase{"QuietAndStats",
                 {"-q", "--stats", "d", "t", "r", "o"},
                 Action::kConvert,
                 true,
                 true,
                 kPaths},
        LineCase{"DoubleDashEndsTheOptions",
                 {"--quiet", "--", "-d", "t", "r", "o"},
                 Action::kConvert,
                 false,
                 true,
                 {"-d", "t", "r", "o"}},
        // After the first path every argument is a path, as the paths'
        // order is fixed.
        LineCase{"OptionAfterThePathsIsAPath",
                 {"d", "--stats", "r", "o"},
                 Action::kConvert,
                 false,
                 false,
                 {"d", "--stats", "r", "o"}},
        LineCase{"LoneDashIsAPath",
                 {"-", "t", "r", "o"},
                 Action::kConvert,
                 false,
                 false,
                 {"-", "t", "r", "o"}},
        LineCase{"Help", {"--help"}, Action::kHelp, false, false, {}},
        LineCase{"ShortHelpAfterAnOption", {"--stats", "-h", "x"}, Action::kHelp, false, false, {}},
        LineCase{"Version", {"--version"}, Action::kVersion, false, false, {}},
        LineCase{"NoArguments", {}, Action::kUsageError, false, false, {}},
        LineCase{"ThreePaths", {"d", "t", "r"}, Action::kUsageError, false, false, {}},
        LineCase{"FivePaths", {"d", "t", "r", "o", "x"}, Action::kUsageError, false, false, {}},
        LineCase{"MisspelledOption",
                 {"--stat", "d", "t", "r", "o"},
                 Action::kUsageError,
                 false,
                 false,
                 {}},
        LineCase{"UnknownShortOption",
                 {"-x", "d", "t", "r", "o"},
                 Action::kUsageError,
                 false,
                 false,
                 {}},
        LineCase{"EmptyThreadCount",
                 {"--threads=", "d", "t", "r", "o"},
                 Action::kUsageError,
                 false,
                 false,
                 {}},
        LineCase{"NegativeThreadCount",
                 {"--threads=-1", "d", "t", "r", "o"},
                 Action::kUsageError,
                 false,
                 false,
                 {}},
        LineCase{"ThreadCountWithText",
                 {"--threads=2x", "d", "t", "r", "o"},
                 Action::kUsageError,
                 false,
                 false,
                 {}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.label); });

// There is no action field, as each case here must end in a usage error. `error` is the bare
// reason, without the program's name or the pointer to the help.
struct RefusalCase {
  const char* label;
  std::vector<std::string> arguments;
  const char* error;
};

// Has to stand in the namespace of RefusalCase, since GoogleTest finds it by argument-dependent
// lookup.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// A refused command line says what is wrong with it in one line, naming a
// wrong option value as such rather than as an unknown option.
TEST_P(RefusalTest, NamesWhatIsWrong) {
  const RefusalCase& c = GetParam();
  const CommandLine line = parseCommandLine(c.arguments);
  EXPECT_EQ(line.action, Action::kUsageError);
  EXPECT_EQ(line.error, c.error);
  // Rebuilds the two printed lines from the expected reason, so a change to the frame around it
  // fails in all cases at once.
  EXPECT_EQ(usageErrorText(line.error),
            "plenvik: " + std::string(c.error) + "\nTry 'plenvik --help'.\n");
}

// The counts in the path errors cover everything from the first path on. In '--quiet d --force r'
// the first argument is read as an option and the other three are paths, hence "got 3" and the
// remark on '--force'. '--formats=mat' is an unknown option rather than a bad format, because its
// 's' stands where the '=' of '--format=' is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(
        RefusalCase{"UnknownFormat",
                    {"--format=xyz", "d", "t", "r", "o"},
                    "unknown output format 'xyz' in '--format=xyz' (text, mat or netcdf)"},
        RefusalCase{"FormatInCapitals",
                    {"--format=MAT", "d", "t", "r", "o"},
                    "unknown output format 'MAT' in '--format=MAT' (text, mat or netcdf)"},
        RefusalCase{"EmptyFormat",
                    {"--format=", "d", "t", "r", "o"},
                    "unknown output format '' in '--format=' (text, mat or netcdf)"},
        RefusalCase{"FormatWithoutValue",
                    {"--format", "mat", "d", "t", "r", "o"},
                    "option '--format' needs a value: --format=text|mat|netcdf"},
        RefusalCase{"ThreadCountWithText",
                    {"--threads=2x", "d", "t", "r", "o"},
                    "bad thread count '2x' in '--threads=2x' (a number, 0 to 999)"},
        RefusalCase{"ThreadCountTooLong",
                    {"--threads=1000", "d", "t", "r", "o"},
                    "bad thread count '1000' in '--threads=1000' (a number, 0 to 999)"},
        RefusalCase{"ThreadsWithoutValue",
                    {"--threads", "d", "t", "r", "o"},
                    "option '--threads' needs a value: --threads=N"},
        RefusalCase{"UnknownOption", {"--colour", "d", "t", "r", "o"}, "unknown option '--colour'"},
        RefusalCase{"OptionThatOnlyBeginsLikeOne",
                    {"--formats=mat", "d", "t", "r", "o"},
                    "unknown option '--formats=mat'"},
        RefusalCase{"NoPaths", {"--stats"}, "missing paths"},
        RefusalCase{"TwoPaths", {"d", "t"}, "expected 4 paths, got 2"},
        RefusalCase{"OptionAfterThePaths",
                    {"d", "t", "r", "o", "--stats"},
                    "expected 4 paths, got 5: options go before the paths, and '--stats' "
                    "follows them"},
        RefusalCase{"OptionAmongTooFewPaths",
                    {"--quiet", "d", "--force", "r"},
                    "expected 4 paths, got 3: options go before the paths, and '--force' "
                    "follows them"},
        RefusalCase{"FirstOfSeveralOptionsAfterThePaths",
                    {"d", "t", "r", "o", "-q", "--stats"},
                    "expected 4 paths, got 6: options go before the paths, and '-q' follows "
                    "them"},
        // After "--" a path may begin with '-', and a lone '-' is a path.
        RefusalCase{"DashPathAfterDoubleDash", {"--", "d", "-t", "r"}, "expected 4 paths, got 3"},
        RefusalCase{"LoneDashAfterThePaths", {"d", "t", "r", "o", "-"}, "expected 4 paths, got 5"}),
    testing::CaseLabel());

// Silencing warnings and silencing the progress line are separate switches: '-q' must leave
// `warnings` true, and '--no-warnings' must leave `quiet` false.
TEST(CommandLineTest, NoWarningsIsItsOwnOption) {
  const CommandLine plain = parseCommandLine({"-q", "d", "t", "r", "o"});
  EXPECT_TRUE(plain.warnings);
  const CommandLine silent = parseCommandLine({"--no-warnings", "d", "t", "r", "o"});
  EXPECT_EQ(silent.action, Action::kConvert);
  EXPECT_FALSE(silent.warnings);
  EXPECT_FALSE(silent.quiet);
}

TEST(CommandLineTest, FormatChoosesTheOutput) {
  using Format = CommandLine::Format;
  EXPECT_EQ(parseCommandLine({"d", "t", "r", "o"}).format, Format::kText);
  const CommandLine mat = parseCommandLine({"--format=mat", "--stats", "d", "t", "r", "o"});
  EXPECT_EQ(mat.action, Action::kConvert);
  EXPECT_EQ(mat.format, Format::kMat);
  EXPECT_TRUE(mat.stats);
  // Of two formats the later wins, even when it names the default again.
  EXPECT_EQ(parseCommandLine({"--format=mat", "--format=text", "d", "t", "r", "o"}).format,
            Format::kText);
  const CommandLine netcdf = parseCommandLine({"--format=netcdf", "d", "t", "r", "o"});
  EXPECT_EQ(netcdf.action, Action::kConvert);
  EXPECT_EQ(netcdf.format, Format::kNetcdf);
  EXPECT_EQ(parseCommandLine({"--format=netcdf", "--format=mat", "d", "t", "r", "o"}).format,
            Format::kMat);
  // Values match exactly, in lower case and unabbreviated. The bare '--format' takes the parser's
  // branch for a missing value, the others the one for an unknown value.
  for (const char* wrong : {"--format=xls", "--format=", "--format", "--format=MAT",
                            "--format=NetCDF", "--format=nc"}) {
    EXPECT_EQ(parseCommandLine({wrong, "d", "t", "r", "o"}).action, Action::kUsageError) << wrong;
  }
}

TEST(CommandLineTest, ReadsTheThreadCount) {
  EXPECT_EQ(parseCommandLine({"d", "t", "r", "o"}).threads, 0u);
  EXPECT_EQ(parseCommandLine({"--threads=1", "d", "t", "r", "o"}).threads, 1u);
  // Two digits after another option show that the whole number is read, and that '--stats' does
  // not end the options.
  const CommandLine line = parseCommandLine({"--stats", "--threads=12", "d", "t", "r", "o"});
  EXPECT_EQ(line.action, Action::kConvert);
  EXPECT_EQ(line.threads, 12u);
}

TEST(CommandLineTest, ForceIsAnOptionNotAPath) {
  EXPECT_FALSE(parseCommandLine({"d", "t", "r", "o"}).force);
  const CommandLine line = parseCommandLine({"--force", "--format=mat", "d", "t", "r", "o"});
  EXPECT_EQ(line.action, Action::kConvert);
  EXPECT_TRUE(line.force);
  // The paths must come out without '--force' among them, which the action alone would not show so
  // plainly.
  EXPECT_EQ(line.paths, kPaths);
  // After the paths begin, "--force" is a path.
  EXPECT_EQ(parseCommandLine({"d", "t", "r", "--force"}).paths.back(), "--force");
}

TEST(CommandLineTest, ReadsTheLineEnd) {
  EXPECT_EQ(parseCommandLine({"d", "t", "r", "o"}).lineEnd, LineEnd::kCrLf);
  const CommandLine lf = parseCommandLine({"--line-end=lf", "--stats", "d", "t", "r", "o"});
  EXPECT_EQ(lf.action, Action::kConvert);
  EXPECT_EQ(lf.lineEnd, LineEnd::kLf);
  EXPECT_EQ(parseCommandLine({"--line-end=lf", "--line-end=crlf", "d", "t", "r", "o"}).lineEnd,
            LineEnd::kCrLf);
  // Covers an unknown word, an empty value, no value and the wrong case; each must be refused
  // rather than fall back to the default CR LF.
  for (const char* wrong : {"--line-end=x", "--line-end=", "--line-end", "--line-end=LF"}) {
    EXPECT_EQ(parseCommandLine({wrong, "d", "t", "r", "o"}).action, Action::kUsageError) << wrong;
  }
  EXPECT_EQ(parseCommandLine({"--line-end=cr", "d", "t", "r", "o"}).error,
            "unknown line end 'cr' in '--line-end=cr' (crlf or lf)");
  // Both values have to be found in the help, though one of them is the default.
  const std::string usage = usageText();
  EXPECT_NE(usage.find("--line-end=lf"), std::string::npos);
  EXPECT_NE(usage.find("--line-end=crlf"), std::string::npos);
}

// Looks for bare substrings, so the help's layout and wording may change freely, but dropping or
// renaming one of these options there fails, with the lost word printed.
TEST(CommandLineTest, UsageNamesTheOptionsAndPaths) {
  const std::string usage = usageText();
  for (const char* word :
       {"DEFINITION TABLE RAW OUTPUT", "--stats", "--quiet", "--threads=N", "--help", "--version",
        "--format=mat", "--format=netcdf", "--no-warnings", "--force"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
}

}  // namespace
}  // namespace plenvik::cli
