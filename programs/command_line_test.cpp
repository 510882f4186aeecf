#include "command_line.h"

#include <gtest/gtest.h>

namespace plenvik::cli {
namespace {

using Action = CommandLine::Action;

struct LineCase {
  std::vector<std::string> arguments;
  Action action;
  bool stats;
  bool quiet;
  std::vector<std::string> paths;
};

class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, ReadsOptionsBeforeThePaths) {
  const LineCase& c = GetParam();
  const CommandLine line = parseCommandLine(c.arguments);
  EXPECT_EQ(line.action, c.action) << line.error;
  if (c.action == Action::kConvert) {
    EXPECT_EQ(line.stats, c.stats);
    EXPECT_EQ(line.quiet, c.quiet);
    EXPECT_EQ(line.paths, c.paths);
  }
  EXPECT_EQ(line.error.empty(), c.action != Action::kUsageError);
}

const std::vector<std::string> kPaths{"d", "t", "r", "o"};

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        LineCase{{"d", "t", "r", "o"}, Action::kConvert, false, false, kPaths},
        LineCase{{"--stats", "d", "t", "r", "o"}, Action::kConvert, true, false, kPaths},
        LineCase{{"-q", "--stats", "d", "t", "r", "o"}, Action::kConvert, true, true, kPaths},
        LineCase{{"--quiet", "--", "-d", "t", "r", "o"}, Action::kConvert, false, true,
                 {"-d", "t", "r", "o"}},
        // After the first path every argument is a path, as the paths'
        // order is fixed.
        LineCase{{"d", "--stats", "r", "o"}, Action::kConvert, false, false,
                 {"d", "--stats", "r", "o"}},
        LineCase{{"-", "t", "r", "o"}, Action::kConvert, false, false, {"-", "t", "r", "o"}},
        LineCase{{"--help"}, Action::kHelp, false, false, {}},
        LineCase{{"--stats", "-h", "x"}, Action::kHelp, false, false, {}},
        LineCase{{"--version"}, Action::kVersion, false, false, {}},
        LineCase{{}, Action::kUsageError, false, false, {}},
        LineCase{{"d", "t", "r"}, Action::kUsageError, false, false, {}},
        LineCase{{"d", "t", "r", "o", "x"}, Action::kUsageError, false, false, {}},
        LineCase{{"--stat", "d", "t", "r", "o"}, Action::kUsageError, false, false, {}},
        LineCase{{"-x", "d", "t", "r", "o"}, Action::kUsageError, false, false, {}},
        LineCase{{"--threads=", "d", "t", "r", "o"}, Action::kUsageError, false, false, {}},
        LineCase{{"--threads=-1", "d", "t", "r", "o"}, Action::kUsageError, false, false, {}},
        LineCase{{"--threads=2x", "d", "t", "r", "o"}, Action::kUsageError, false, false, {}}));

TEST(CommandLineTest, ReadsTheThreadCount) {
  EXPECT_EQ(parseCommandLine({"d", "t", "r", "o"}).threads, 0u);
  EXPECT_EQ(parseCommandLine({"--threads=1", "d", "t", "r", "o"}).threads, 1u);
  const CommandLine line = parseCommandLine({"--stats", "--threads=12", "d", "t", "r", "o"});
  EXPECT_EQ(line.action, Action::kConvert);
  EXPECT_EQ(line.threads, 12u);
}

TEST(CommandLineTest, UsageNamesTheOptionsAndPaths) {
  const std::string usage = usageText();
  for (const char* word : {"DEFINITION TABLE RAW OUTPUT", "--stats", "--quiet", "--threads=N",
                           "--help", "--version"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
}

}  // namespace
}  // namespace plenvik::cli
