#include "plenvik/replacement_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "plenvik/platform.h"
#include "testing/test_support.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace plenvik {
namespace {

using testing::readFile;
using testing::writeFile;

// The names in `dir`, so that a test sees every file left behind.
std::set<std::string> namesIn(const testing::TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

void writeTemporary(const ReplacementFile& replacement, const std::string& bytes) {
  writeFile(replacement.temporaryPath(), bytes);
}

TEST(ReplacementFileTest, CommitReplacesTheOldFileWhole) {
  testing::TempDir dir;
  const std::string out = dir.file("out.mat");
  writeFile(out, "old contents");
  std::optional<ReplacementFile> replacement = ReplacementFile::create(out.c_str());
  ASSERT_TRUE(replacement);
  // Until the commit, the old file is there unchanged.
  writeTemporary(*replacement, "new contents");
  EXPECT_EQ(readFile(out), "old contents");
  EXPECT_EQ(namesIn(dir).size(), 2u);
  EXPECT_TRUE(replacement->commit());
  EXPECT_EQ(readFile(out), "new contents");
  EXPECT_EQ(namesIn(dir), std::set<std::string>{"out.mat"});
}

// Asking for the temporary file to be written out early, as a writer does
// between its pieces, changes no byte of it or of the old file, and creates
// nothing where the file has gone or after the commit.
TEST(ReplacementFileTest, WritingOutEarlyChangesNothingButTheTime) {
  testing::TempDir dir;
  const std::string out = dir.file("out.mat");
  writeFile(out, "old contents");
  std::optional<ReplacementFile> replacement = ReplacementFile::create(out.c_str());
  ASSERT_TRUE(replacement);
  writeTemporary(*replacement, "new");
  replacement->startWritingOut();
  writeTemporary(*replacement, "new contents");
  replacement->startWritingOut();
  EXPECT_EQ(readFile(replacement->temporaryPath()), "new contents");
  EXPECT_EQ(readFile(out), "old contents");
  std::filesystem::remove(replacement->temporaryPath());
  replacement->startWritingOut();
  EXPECT_EQ(namesIn(dir), std::set<std::string>{"out.mat"});
  writeTemporary(*replacement, "new contents");
  EXPECT_TRUE(replacement->commit());
  replacement->startWritingOut();
  EXPECT_EQ(readFile(out), "new contents");
  EXPECT_EQ(namesIn(dir), std::set<std::string>{"out.mat"});
  // A path that names nothing is let be.
  startWritingOut(dir.file("nothing").c_str());
  EXPECT_EQ(namesIn(dir), std::set<std::string>{"out.mat"});
}

#if !defined(_WIN32)
// The earlier file's pages, written to storage and then dropped from the
// cache as the new file outgrows them, still read back whole while the new
// file is written and after it is discarded; a commit then replaces them.
class ReplacementFileDropTest : public ::testing::TestWithParam<bool> {};

TEST_P(ReplacementFileDropTest, EarlierFileStaysWholeWhileItsPagesAreDropped) {
  const bool commit = GetParam();
  testing::TempDir dir;
  const std::string out = dir.file("out.mat");
  const std::string earlier = testing::patternedBytes(std::size_t{2} << 20);
  writeFile(out, earlier);
  {
    const int descriptor = open(out.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(fsync(descriptor), 0);
    close(descriptor);
  }
  std::optional<ReplacementFile> replacement = ReplacementFile::create(out.c_str());
  ASSERT_TRUE(replacement);
  std::string fresh;
  for (int block = 0; block < 3; ++block) {
    fresh += std::string(std::size_t{1} << 20, static_cast<char>('a' + block));
    writeTemporary(*replacement, fresh);
    replacement->startWritingOut();
    EXPECT_TRUE(readFile(out) == earlier) << "after block " << block;
  }
  EXPECT_TRUE(readFile(replacement->temporaryPath()) == fresh);
  if (commit) {
    EXPECT_TRUE(replacement->commit());
    EXPECT_TRUE(readFile(out) == fresh);
  } else {
    replacement->discard();
    EXPECT_TRUE(readFile(out) == earlier);
  }
  EXPECT_EQ(namesIn(dir), std::set<std::string>{"out.mat"});
}

INSTANTIATE_TEST_SUITE_P(Ends, ReplacementFileDropTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Committed" : "Discarded";
                         });
#endif

// Dropping the old file's cached pages leaves it as it was, whether the
// replacement is then committed or discarded, and where a folder or a named
// pipe has taken its place, nothing is opened or blocks.
TEST(ReplacementFileTest, DroppingTheOldFilesPagesLeavesItWhole) {
  testing::TempDir dir;
  const std::string out = dir.file("out.txt");
  const std::string old(3 << 20, 'o');
  for (const bool commit : {false, true}) {
    writeFile(out, old);
    std::optional<ReplacementFile> replacement = ReplacementFile::create(out.c_str());
    ASSERT_TRUE(replacement);
    writeTemporary(*replacement, "new");
    replacement->dropCachedDestination();
    EXPECT_TRUE(readFile(out) == old);
    if (commit) {
      ASSERT_TRUE(replacement->commit());
      EXPECT_EQ(readFile(out), "new");
    } else {
      replacement->discard();
      EXPECT_TRUE(readFile(out) == old);
    }
    replacement->dropCachedDestination();  // after the end: nothing to do
  }
  std::filesystem::remove(out);
  std::optional<ReplacementFile> replacement = ReplacementFile::create(out.c_str());
  ASSERT_TRUE(replacement);
  replacement->dropCachedDestination();  // no old file
  std::filesystem::create_directory(out);
  replacement->dropCachedDestination();
  std::filesystem::remove(out);
#if !defined(_WIN32)
  ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
  replacement->dropCachedDestination();  // returns at once: no reader, no writer
  EXPECT_EQ(kindOfPath(out.c_str()), PathKind::kOther);
#endif
}

#if !defined(_WIN32)
// A program that holds the old file open keeps reading the old bytes: the
// old file is never emptied.
TEST(ReplacementFileTest, ReaderOfTheOldFileKeepsItsBytes) {
  testing::TempDir dir;
  const std::string out = dir.file("out.mat");
  writeFile(out, "old contents");
  std::ifstream reader(out, std::ios::binary);
  std::optional<ReplacementFile> replacement = ReplacementFile::create(out.c_str());
  ASSERT_TRUE(replacement);
  writeTemporary(*replacement, "new");
  ASSERT_TRUE(replacement->commit());
  std::string held;
  std::getline(reader, held);
  EXPECT_EQ(held, "old contents");
  EXPECT_EQ(readFile(out), "new");
}
#endif

#if !defined(_WIN32)
// The replaced file keeps its access permissions.
TEST(ReplacementFileTest, ReplacementKeepsThePermissions) {
  testing::TempDir dir;
  const std::string out = dir.file("out.mat");
  writeFile(out, "old");
  ASSERT_EQ(chmod(out.c_str(), 0640), 0);
  std::optional<ReplacementFile> replacement = ReplacementFile::create(out.c_str());
  ASSERT_TRUE(replacement);
  writeTemporary(*replacement, "new");
  ASSERT_TRUE(replacement->commit());
  struct stat status {};
  ASSERT_EQ(stat(out.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}
#endif

#if !defined(_WIN32)
// A file that its owner made read-only is not renamed over, as it could not
// be written either.
TEST(ReplacementFileTest, ReadOnlyFileIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  testing::TempDir dir;
  const std::string out = dir.file("out.txt");
  writeFile(out, "kept");
  ASSERT_EQ(chmod(out.c_str(), 0444), 0);
  EXPECT_FALSE(ReplacementFile::create(out.c_str()));
  EXPECT_EQ(namesIn(dir), std::set<std::string>{"out.txt"});
}
#endif

TEST(ReplacementFileTest, NewDestinationAppearsOnlyWithTheCommit) {
  testing::TempDir dir;
  const std::string out = dir.file("new.mat");
  std::optional<ReplacementFile> replacement = ReplacementFile::create(out.c_str());
  ASSERT_TRUE(replacement);
  EXPECT_EQ(kindOfPath(out.c_str()), PathKind::kNothing);
  writeTemporary(*replacement, "whole");
  ASSERT_TRUE(replacement->commit());
  EXPECT_EQ(readFile(out), "whole");
  EXPECT_EQ(namesIn(dir), std::set<std::string>{"new.mat"});
}

// Not committed: only the temporary file goes; an old destination stays as it
// was, and so does a file that another program put at the destination while
// the output was being written.
TEST(ReplacementFileTest, DiscardOrDestructionLeavesTheFolderAsItWas) {
  testing::TempDir dir;
  writeFile(dir.file("old.mat"), "old");
  for (const char* name : {"old.mat", "new.mat"}) {
    for (const bool explicitly : {true, false}) {
      {
        std::optional<ReplacementFile> replacement =
            ReplacementFile::create(dir.file(name).c_str());
        ASSERT_TRUE(replacement) << name;
        writeTemporary(*replacement, "partial");
        if (explicitly) {
          EXPECT_FALSE(replacement->commitIfComplete(false));
        }
      }
      EXPECT_EQ(namesIn(dir), std::set<std::string>{"old.mat"}) << name << explicitly;
      EXPECT_EQ(readFile(dir.file("old.mat")), "old");
    }
  }
  {
    std::optional<ReplacementFile> replacement =
        ReplacementFile::create(dir.file("new.mat").c_str());
    ASSERT_TRUE(replacement);
    writeFile(dir.file("new.mat"), "another program's");
    EXPECT_FALSE(replacement->commitIfComplete(false));
  }
  EXPECT_EQ(readFile(dir.file("new.mat")), "another program's");
  EXPECT_EQ(namesIn(dir), (std::set<std::string>{"new.mat", "old.mat"}));
}

// Two writers of one destination at once each write a file of their own;
// the destination ends as one of them, whole.
TEST(ReplacementFileTest, TwoWritersOfOneDestinationLeaveOneWholeFile) {
  testing::TempDir dir;
  const std::string out = dir.file("out.txt");
  std::optional<ReplacementFile> first = ReplacementFile::create(out.c_str());
  std::optional<ReplacementFile> second = ReplacementFile::create(out.c_str());
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->temporaryPath(), second->temporaryPath());
  writeTemporary(*first, "first run");
  writeTemporary(*second, "second run, longer");
  ASSERT_TRUE(second->commit());
  ASSERT_TRUE(first->commit());
  EXPECT_EQ(readFile(out), "first run");
  EXPECT_EQ(namesIn(dir), std::set<std::string>{"out.txt"});
}

TEST(ReplacementFileTest, FollowsSymbolicLinksToTheirFile) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir.file("data"));
  writeFile(dir.file("data/real.mat"), "old");
  std::error_code error;
  std::filesystem::create_symlink("data/real.mat", dir.file("link.mat"), error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  std::optional<ReplacementFile> replacement =
      ReplacementFile::create(dir.file("link.mat").c_str());
  ASSERT_TRUE(replacement);
  writeTemporary(*replacement, "new");
  ASSERT_TRUE(replacement->commit());
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.mat")));
  EXPECT_EQ(readFile(dir.file("data/real.mat")), "new");
  EXPECT_EQ(namesIn(dir), (std::set<std::string>{"data", "link.mat"}));
}

// Destinations that are not regular files: nothing is created beside them,
// and they are neither replaced nor removed.
struct RefusedCase {
  const char* label;
  std::string path;  // "{dir}": a folder; "{fifo}": a named pipe; "{dangling}": a link to nothing
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.label; }

class ReplacementFileRefusalTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ReplacementFileRefusalTest, RefusesBeforeCreatingAnything) {
  testing::TempDir dir;
  std::string path = GetParam().path;
  if (path == "{dir}") {
    path = dir.file("folder");
    std::filesystem::create_directory(path);
  } else if (path == "{fifo}") {
#if defined(_WIN32)
    GTEST_SKIP() << "no named pipes in the file system";
#else
    path = dir.file("pipe");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
#endif
  } else if (path == "{dangling}") {
    path = dir.file("dangling");
    std::error_code error;
    std::filesystem::create_symlink(dir.file("nowhere/x"), path, error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  } else if (kindOfPath(path.c_str()) == PathKind::kNothing) {
    GTEST_SKIP() << path << " is missing";
  }
  const std::set<std::string> before = namesIn(dir);
  EXPECT_FALSE(ReplacementFile::canReplace(path.c_str()));
  EXPECT_FALSE(ReplacementFile::create(path.c_str()));
  EXPECT_EQ(namesIn(dir), before);
  EXPECT_NE(kindOfPath(path.c_str()), PathKind::kRegularFile);
}

#if defined(_WIN32)
const RefusedCase kDeviceCases[] = {{"NullDevice", "NUL"}};
#else
const RefusedCase kDeviceCases[] = {{"NullDevice", "/dev/null"}, {"FullDevice", "/dev/full"}};
#endif

INSTANTIATE_TEST_SUITE_P(Files, ReplacementFileRefusalTest,
                         ::testing::Values(RefusedCase{"Folder", "{dir}"},
                                           RefusedCase{"NamedPipe", "{fifo}"},
                                           RefusedCase{"DanglingLink", "{dangling}"}),
                         testing::CaseLabel());
INSTANTIATE_TEST_SUITE_P(Devices, ReplacementFileRefusalTest, ::testing::ValuesIn(kDeviceCases),
                         testing::CaseLabel());

// Something other than a regular file that takes the destination's place
// before the commit is left alone, and the temporary file goes.
TEST(ReplacementFileTest, CommitLeavesAFolderThatTookTheDestinationsPlace) {
  testing::TempDir dir;
  const std::string out = dir.file("out.mat");
  writeFile(out, "old");
  std::optional<ReplacementFile> replacement = ReplacementFile::create(out.c_str());
  ASSERT_TRUE(replacement);
  std::filesystem::remove(out);
  std::filesystem::create_directory(out);
  EXPECT_FALSE(replacement->commit());
  EXPECT_TRUE(std::filesystem::is_directory(out));
  EXPECT_EQ(namesIn(dir), std::set<std::string>{"out.mat"});
}

TEST(ReplacementFileTest, UncreatableFolderGivesNothing) {
  testing::TempDir dir;
  EXPECT_FALSE(ReplacementFile::create(dir.file("missing/out.mat").c_str()));
  EXPECT_TRUE(namesIn(dir).empty());
}

}  // namespace
}  // namespace plenvik
