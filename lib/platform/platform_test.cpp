#include "plenvik/platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "testing/test_support.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif
#if defined(__linux__)
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#endif

namespace plenvik {
namespace {

using testing::writeFile;

#if defined(_WIN32)
const std::string kNullDevice = "NUL";
constexpr bool kNullDeviceHasIdentity = false;  // the system gives it no file number
#else
const std::string kNullDevice = "/dev/null";
constexpr bool kNullDeviceHasIdentity = true;
#endif

// What the platform tells of one kind of path.
struct PathCase {
  const char* label;
  std::string path;  // "{file}", "{dir}", "{missing}": a scratch file, folder, no file
  bool characterDevice;
  // Empty for whatever is not a regular file, so a directory or device differs from a file of 0
  // bytes.
  std::optional<std::uint64_t> size;
  bool hasIdentity;
};

// GoogleTest finds this by its name and prints the label in place of the raw bytes of the case.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.label; }

class PlatformPathTest : public ::testing::TestWithParam<PathCase> {
 protected:
  // The cases are built before any test has its scratch folder, so they hold placeholders that are
  // resolved here; other text, such as the empty path, passes unchanged.
  std::string resolve(const std::string& path) const {
    if (path == "{file}") return dir.file("five.txt");
    if (path == "{dir}") return dir.path().string();
    if (path == "{missing}") return dir.file("missing.txt");
    return path;
  }
  testing::TempDir dir;
};

TEST_P(PlatformPathTest, TellsKindSizeAndIdentity) {
  const PathCase& c = GetParam();
  writeFile(dir.file("five.txt"), "12345");
  const std::string path = resolve(c.path);
  EXPECT_EQ(isCharacterDevice(path.c_str()), c.characterDevice);
  EXPECT_EQ(sizeOfFile(path.c_str()), c.size);
  // Only presence is compared, as the identity itself differs from one machine and run to the
  // next.
  EXPECT_EQ(identityOfPath(path.c_str()).has_value(), c.hasIdentity);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformPathTest,
    ::testing::Values(PathCase{"RegularFile", "{file}", false, 5, true},
                      PathCase{"Directory", "{dir}", false, std::nullopt, true},
                      PathCase{"Missing", "{missing}", false, std::nullopt, false},
                      PathCase{"Empty", "", false, std::nullopt, false},
                      PathCase{"NullDevice", kNullDevice, true, std::nullopt,
                               kNullDeviceHasIdentity}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return info.param.label; });

// Starting the writeback of any kind of path, or settling it as a truncated
// file, changes nothing there, and never waits.
TEST_P(PlatformPathTest, WritingOutEarlyLeavesThePathAsItWas) {
  const PathCase& c = GetParam();
  writeFile(dir.file("five.txt"), "12345");
  const std::string path = resolve(c.path);
  startWritingOut(path.c_str());
  startWritingOut(path.c_str());
  settleTruncatedFile(path.c_str());
  dropCleanCachedPages(path.c_str(), 5);
  dropCleanCachedPages(path.c_str(), 0);
  EXPECT_EQ(sizeOfFile(path.c_str()), c.size);
  EXPECT_EQ(identityOfPath(path.c_str()).has_value(), c.hasIdentity);
  EXPECT_EQ(testing::readFile(dir.file("five.txt")), "12345");
}

// A file that grows between starts, as a sink's output does, holds what was
// written, every byte, with the writeback started on its name.
TEST(PlatformTest, WritingOutAGrowingFileEarlyKeepsEveryByte) {
  testing::TempDir dir;
  const std::string path = dir.file("growing.bin");
  std::FILE* const file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::string written;
  for (int block = 0; block < 8; ++block) {
    const std::string bytes(std::size_t{70000} + static_cast<std::size_t>(block) * 4097,
                            static_cast<char>('a' + block));
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_EQ(std::fflush(file), 0);
    written += bytes;
    startWritingOut(path.c_str());
  }
  ASSERT_EQ(std::fclose(file), 0);
  EXPECT_EQ(startWritingOut(path.c_str()), written.size());
  EXPECT_TRUE(testing::readFile(path) == written);
}

// Dropping a file's cached pages, some of them still to be written or all of
// them, or past its end, leaves every byte of it.
TEST(PlatformTest, DroppingCleanCachedPagesKeepsEveryByte) {
  testing::TempDir dir;
  const std::string path = dir.file("earlier.bin");
  const std::string written = testing::patternedBytes(std::size_t{3} << 20);
  writeFile(path, written);
  dropCleanCachedPages(path.c_str(), std::uint64_t{1} << 20);
  dropCleanCachedPages(path.c_str(), written.size() * 2);
  EXPECT_TRUE(testing::readFile(path) == written);
  startWritingOut(path.c_str());
  dropCleanCachedPages(path.c_str(), written.size());
  EXPECT_TRUE(testing::readFile(path) == written);
  EXPECT_EQ(startWritingOut(dir.file("missing").c_str()), 0U);
}

#if !defined(_WIN32)
// A pipe without a writer: opening it must not wait for one (the test would
// hang), and it stays a pipe.
TEST(PlatformTest, WritingOutAPipeNeverWaits) {
  testing::TempDir dir;
  const std::string path = dir.file("pipe");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  startWritingOut(path.c_str());
  settleTruncatedFile(path.c_str());
  dropCleanCachedPages(path.c_str(), 4096);
  EXPECT_EQ(kindOfPath(path.c_str()), PathKind::kOther);
}
#endif

#if !defined(_WIN32)
// Another run renames its finished output to the name and it goes again,
// over and over: the name holds a regular file or nothing, never anything
// else, however the looks fall between the moves. (A run that took a file
// arriving for something else would refuse to replace it.)
TEST(PlatformTest, AFileRenamedToThePathIsNeverSomethingElse) {
  testing::TempDir dir;
  const std::string path = dir.file("table.txt");
  const std::string arriving = dir.file("table.txt.partial");
  std::atomic<bool> done{false};
  std::thread mover([&] {
    while (!done.load()) {
      writeFile(arriving, "");
      if (std::rename(arriving.c_str(), path.c_str()) == 0) std::remove(path.c_str());
    }
  });
  constexpr int kLooks = 200000;
  int others = 0;
  for (int look = 0; look < kLooks; ++look) {
    if (kindOfPath(path.c_str()) == PathKind::kOther) ++others;
  }
  done.store(true);
  mover.join();
  EXPECT_EQ(others, 0) << "of " << kLooks << " looks";
}
#endif

#if defined(__linux__)
// In a process of its own: puts in place a filter of system calls that ends
// the process at the page cache's count (one that predates the call, as a
// service manager's may), drops the file's pages, and exits 0 when the file
// still holds `bytes`.
[[noreturn]] void dropCachedPagesUnderCallFilter(const std::string& path,
                                                 const std::string& bytes) {
  constexpr std::uint32_t kCachestatCall = 451;
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kCachestatCall, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
    std::_Exit(3);
  }
  dropCleanCachedPages(path.c_str(), bytes.size());
  std::_Exit(testing::readFile(path) == bytes ? 0 : 4);
}

// Under such a filter the pages are kept rather than the process lost.
TEST(PlatformTest, DroppingCachedPagesUnderACallFilterEndsNoProcess) {
  testing::TempDir dir;
  const std::string path = dir.file("earlier.bin");
  const std::string bytes(std::size_t{1} << 16, 'x');
  writeFile(path, bytes);
  EXPECT_EXIT(dropCachedPagesUnderCallFilter(path, bytes), ::testing::ExitedWithCode(0), "");
}

// Up to `most` of the processors this thread may run on, the lowest first.
std::vector<int> firstAllowedProcessors(std::size_t most) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  std::vector<int> processors;
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return processors;
  for (int processor = 0; processor < CPU_SETSIZE && processors.size() < most; ++processor) {
    if (CPU_ISSET(processor, &allowed)) processors.push_back(processor);
  }
  return processors;
}

// The first `count` of `processors` as a set.
cpu_set_t setOf(const std::vector<int>& processors, std::size_t count) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (std::size_t index = 0; index < count; ++index) CPU_SET(processors[index], &set);
  return set;
}
#endif

TEST(PlatformTest, UsableProcessorsAreAtLeastOne) { EXPECT_GE(usableProcessorCount(), 1u); }

#if defined(__linux__)
// A thread pinned to one processor of those it was allowed counts one, and
// one allowed two of them (where there are two) counts two, whatever the
// machine has online.
TEST(PlatformTest, UsableProcessorsAreThoseOfTheAffinityMask) {
  const std::vector<int> processors = firstAllowedProcessors(2);
  ASSERT_FALSE(processors.empty());
  for (std::size_t count = 1; count <= processors.size(); ++count) {
    unsigned counted = 0;
    std::thread pinned([&] {
      const cpu_set_t some = setOf(processors, count);
      if (sched_setaffinity(0, sizeof(some), &some) == 0) counted = usableProcessorCount();
    });
    pinned.join();
    EXPECT_EQ(counted, count);
  }
}
#endif

#if defined(__linux__)
// A move to another core ends with the thread allowed on the cores it was
// allowed before, be they one or more, and on one core it stays. (Where it
// runs after a move is the system's to change at any moment: not checked.)
TEST(PlatformTest, AMoveToAnotherCoreKeepsTheCoresAllowed) {
  const std::vector<int> processors = firstAllowedProcessors(2);
  ASSERT_FALSE(processors.empty());
  for (std::size_t count = 1; count <= processors.size(); ++count) {
    bool same = false;
    int before = -1;
    int after = -1;
    std::thread moved([&] {
      const cpu_set_t some = setOf(processors, count);
      if (sched_setaffinity(0, sizeof(some), &some) != 0) return;
      before = sched_getcpu();
      moveToAnotherCore();
      after = sched_getcpu();
      cpu_set_t now;
      CPU_ZERO(&now);
      same = sched_getaffinity(0, sizeof(now), &now) == 0 && CPU_EQUAL(&now, &some);
    });
    moved.join();
    EXPECT_TRUE(same) << count << " cores";
    if (count == 1) {
      EXPECT_EQ(after, before);
    }
  }
}
#endif

TEST(PlatformTest, TwoNamesOfOneFileHaveOneIdentity) {
  testing::TempDir dir;
  writeFile(dir.file("a.txt"), "a");
  writeFile(dir.file("b.txt"), "b");
  const auto a = identityOfPath(dir.file("a.txt").c_str());
  ASSERT_TRUE(a.has_value());
  // The extra "./" makes the path text differ, so equality has to come from the file itself.
  EXPECT_EQ(identityOfPath(dir.file("./a.txt").c_str()), a);
  EXPECT_NE(identityOfPath(dir.file("b.txt").c_str()), a);
  std::FILE* stream = std::fopen(dir.file("a.txt").c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  // The stream is asked through its descriptor, not a path, and must still agree with the path's
  // identity.
  EXPECT_EQ(identityOfStream(stream), a);
  std::fclose(stream);
}

#if !defined(_WIN32)
// Two nodes of one device lead to the same bytes, whatever their inodes; a
// node of another device is another file.
TEST(PlatformTest, NodesOfOneDeviceHaveOneIdentity) {
  testing::TempDir dir;
  const std::string first = dir.file("disk-a");
  const std::string second = dir.file("disk-b");
  const std::string other = dir.file("disk-c");
  // Making a device node usually takes root, so failure of the first one skips the test; after it
  // succeeds, failure of the others is an error.
  if (mknod(first.c_str(), S_IFBLK | 0600, makedev(7, 253)) != 0) {
    GTEST_SKIP() << "cannot make device nodes here (not root?)";
  }
  ASSERT_EQ(mknod(second.c_str(), S_IFBLK | 0600, makedev(7, 253)), 0);
  ASSERT_EQ(mknod(other.c_str(), S_IFBLK | 0600, makedev(7, 254)), 0);
  EXPECT_EQ(identityOfPath(first.c_str()), identityOfPath(second.c_str()));
  // Both nodes lie in one folder, and only the minor number, 253 against 254, tells their devices
  // apart.
  EXPECT_NE(identityOfPath(first.c_str()), identityOfPath(other.c_str()));
  EXPECT_TRUE(isBlockDevice(first.c_str()));
  // The null device is a character device, so being a device is not enough.
  EXPECT_FALSE(isBlockDevice("/dev/null"));
  EXPECT_FALSE(isCharacterDevice(first.c_str()));
}
#endif

}  // namespace
}  // namespace plenvik
