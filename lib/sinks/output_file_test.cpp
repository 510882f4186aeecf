#include "sinks/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "testing/test_support.h"

namespace plenvik {
namespace {

using testing::readFile;
using testing::writeFile;

// How an output ends, and what the path holds and end() answers after it.
struct EndCase {
  const char* label;
  bool complete;
  bool written;
  bool answer;
  bool replaced;  // the path holds the new bytes
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.label; }

class OutputFileEndTest : public ::testing::TestWithParam<EndCase> {};

// Only a whole, complete output takes the path's name; the answer tells a
// caller whether its output came out as it asked, and no temporary file is
// left behind either way.
TEST_P(OutputFileEndTest, OnlyAWholeCompleteOutputReplacesThePath) {
  const EndCase& c = GetParam();
  testing::TempDir dir;
  const std::string out = dir.file("out.nc");
  writeFile(out, "old");
  std::optional<OutputFile> output = OutputFile::open(out.c_str(), false);
  ASSERT_TRUE(output);
  ASSERT_NE(output->writePath(), out);
  writeFile(output->writePath(), "new");
  EXPECT_EQ(output->end(c.complete, c.written), c.answer);
  EXPECT_EQ(readFile(out), c.replaced ? "new" : "old");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputFileEndTest,
                         ::testing::Values(EndCase{"CompleteAndWritten", true, true, true, true},
                                           EndCase{"CompleteNotWritten", true, false, false, false},
                                           EndCase{"IncompleteWritten", false, true, true, false},
                                           EndCase{"IncompleteNotWritten", false, false, false,
                                                   false}),
                         testing::CaseLabel());

// An output dropped without end() leaves the path as it was.
TEST(OutputFileTest, DroppedOutputLeavesThePath) {
  testing::TempDir dir;
  const std::string out = dir.file("out.mat");
  writeFile(out, "old");
  {
    std::optional<OutputFile> output = OutputFile::open(out.c_str(), false);
    ASSERT_TRUE(output);
    writeFile(output->writePath(), "new");
  }
  EXPECT_EQ(readFile(out), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// Something other than a regular file at the path: refused, unless the sink
// writes such a thing in place; then it writes the path itself.
TEST(OutputFileTest, AFolderIsRefusedOrWrittenInPlace) {
  testing::TempDir dir;
  const std::string folder = dir.file("folder");
  std::filesystem::create_directory(folder);
  EXPECT_FALSE(OutputFile::open(folder.c_str(), false));
  std::optional<OutputFile> inPlace = OutputFile::open(folder.c_str(), true);
  ASSERT_TRUE(inPlace);
  EXPECT_EQ(inPlace->writePath(), folder);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_FALSE(inPlace->replacesFile());
}

// An output replaces a file only where the path holds one: not a fresh
// name, and not one whose file went away meanwhile.
TEST(OutputFileTest, ReplacesOnlyAFileThatIsThere) {
  testing::TempDir dir;
  const std::string fresh = dir.file("fresh.mat");
  std::optional<OutputFile> first = OutputFile::open(fresh.c_str(), false);
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->replacesFile());
  const std::string old = dir.file("old.mat");
  writeFile(old, "old");
  std::optional<OutputFile> second = OutputFile::open(old.c_str(), false);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->replacesFile());
  std::filesystem::remove(old);
  EXPECT_FALSE(second->replacesFile());
}

}  // namespace
}  // namespace plenvik
