// platform.h on POSIX systems (Linux first: huge pages, /proc/self/exe).
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/platform_shared.h"
#include "plenvik/platform.h"

#if defined(__linux__) && defined(MADV_HUGEPAGE)
#define PLENVIK_HAS_HUGE_PAGES 1
#endif

namespace plenvik {

#if PLENVIK_HAS_HUGE_PAGES

namespace {

std::uintptr_t roundUpToHugePage(std::uintptr_t value) {
  return (value + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
}

}  // namespace

void* mapHugePageMemory(std::size_t size) {
  // Mapped with a huge page to spare, then cut to an aligned span.
  const std::size_t length = roundUpToHugePage(size);
  void* const mapped = mmap(nullptr, length + kHugePageSize, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto address = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = roundUpToHugePage(address);
  if (aligned > address) munmap(mapped, aligned - address);
  if (const std::size_t tail = address + kHugePageSize - aligned; tail > 0) {
    munmap(reinterpret_cast<void*>(aligned + length), tail);
  }
  // Huge pages over the huge pages that `size` fills, and over a last one
  // that it fills in part only where that is at least half: a huge page's
  // first touch clears all of it, the bytes past `size` too, and in a
  // virtual machine whose host has taken the memory back that costs as much
  // as touching each of its 4 KiB pages (some milliseconds per huge page).
  const std::size_t advised = (size + kHugePageSize / 2) / kHugePageSize * kHugePageSize;
  if (advised > 0) madvise(reinterpret_cast<void*>(aligned), advised, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void unmapHugePageMemory(void* address, std::size_t size) {
  munmap(address, roundUpToHugePage(size));
}

void* remapHugePageMemory(void* address, std::size_t size, std::size_t newSize) {
  void* const grown = mapHugePageMemory(newSize);
  // Both mappings start on a huge page, so the kernel moves whole huge pages.
  const std::size_t moved = roundUpToHugePage(size);
  if (mremap(address, moved, moved, MREMAP_MAYMOVE | MREMAP_FIXED, grown) == MAP_FAILED) {
    std::memcpy(grown, address, size);
    unmapHugePageMemory(address, size);
  }
  return grown;
}

void adviseHugePages(void* start, std::size_t size) {
  const auto first = roundUpToHugePage(reinterpret_cast<std::uintptr_t>(start));
  const auto end = (reinterpret_cast<std::uintptr_t>(start) + size) / kHugePageSize * kHugePageSize;
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

#else

void* mapHugePageMemory(std::size_t /*size*/) { return nullptr; }
void unmapHugePageMemory(void* /*address*/, std::size_t /*size*/) {}
void* remapHugePageMemory(void* /*address*/, std::size_t /*size*/, std::size_t /*newSize*/) {
  throw std::bad_alloc();  // no memory comes from mapHugePageMemory here
}
void adviseHugePages(void* /*start*/, std::size_t /*size*/) {}

#endif

namespace {

// Two nodes of one device have inodes of their own: the device they lead to
// is what they share.
FileIdentity identityOfStatus(const struct stat& status) {
  if (S_ISBLK(status.st_mode) || S_ISCHR(status.st_mode)) {
    return FileIdentity{static_cast<std::uint64_t>(status.st_rdev), 0, true};
  }
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

std::optional<FileIdentity> identityOfPath(const char* path) {
  struct stat status {};
  if (stat(path, &status) != 0) return std::nullopt;
  return identityOfStatus(status);
}

std::optional<FileIdentity> identityOfStream(std::FILE* stream) {
  struct stat status {};
  if (fstat(fileno(stream), &status) != 0) return std::nullopt;
  return identityOfStatus(status);
}

bool isCharacterDevice(const char* path) {
  struct stat status {};
  return stat(path, &status) == 0 && S_ISCHR(status.st_mode);
}

std::size_t fileNameStart(std::string_view path) {
  const std::size_t separator = path.rfind('/');
  return separator == std::string_view::npos ? 0 : separator + 1;
}

bool isBlockDevice(const char* path) {
  struct stat status {};
  return stat(path, &status) == 0 && S_ISBLK(status.st_mode);
}

void bindClosedStandardStreams() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the closed one itself, as those below it are
    // open or were bound already.
    const int null = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != descriptor) {
      dup2(null, descriptor);
      close(null);
    }
  }
}

std::optional<std::uint64_t> sizeOfFile(const char* path) {
  struct stat status {};
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::uint64_t> bytesLeftInFile(std::FILE* stream) {
  struct stat status {};
  if (fstat(fileno(stream), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const off_t position = ftello(stream);
  if (position < 0) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(status.st_size);
  const auto at = static_cast<std::uint64_t>(position);
  return size > at ? size - at : 0;
}

void dropCachedPages(const char* path) {
  // Opened only when it is a regular file, and without waiting, so that no
  // device or pipe that took its place meanwhile is touched or blocks.
  if (kindOfPath(path) != PathKind::kRegularFile) return;
  const int file = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) return;
  struct stat status {};
  if (fstat(file, &status) == 0 && S_ISREG(status.st_mode)) {
    posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
  }
  close(file);
}

namespace {

// Starts the writeback of `length` bytes at `offset` of the file behind
// `descriptor` (0 for all that follows) and returns at once. Refused for
// anything but a file (a pipe, a device), which is fine: there is nothing to
// write back early, and a refusal costs nothing but the early start.
void startWritingRange(int descriptor, std::uint64_t offset, std::uint64_t length) {
#if defined(SYNC_FILE_RANGE_WRITE)
  static_cast<void>(sync_file_range(descriptor, static_cast<off_t>(offset),
                                    static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE));
#else
  static_cast<void>(descriptor);
  static_cast<void>(offset);
  static_cast<void>(length);
#endif
}

}  // namespace

void startWritingBack(std::FILE* stream, std::uint64_t offset, std::uint64_t length) {
  startWritingRange(fileno(stream), offset, length);
}

namespace {

// Creates the file `path` only when nothing has that name yet, with the
// permissions that the process's file mode mask leaves of read and write for
// all.
bool createNewFile(const std::string& path, bool& taken) {
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    taken = errno == EEXIST;
    return false;
  }
  close(descriptor);
  return true;
}

}  // namespace

PathKind kindOfPath(const char* path) {
  // Another run may rename its output to the name between the two looks: an
  // entry that lstat finds and stat did not is judged by what it is, and
  // only a link that stat still cannot follow leads nowhere.
  constexpr int kLooks = 3;
  for (int look = 0; look < kLooks; ++look) {
    struct stat status {};
    if (stat(path, &status) == 0) {
      return S_ISREG(status.st_mode) ? PathKind::kRegularFile : PathKind::kOther;
    }
    if (errno != ENOENT && errno != ENOTDIR) return PathKind::kOther;
    struct stat link {};
    if (lstat(path, &link) != 0) return PathKind::kNothing;
    if (!S_ISLNK(link.st_mode)) {
      return S_ISREG(link.st_mode) ? PathKind::kRegularFile : PathKind::kOther;
    }
  }
  // A link that leads nowhere is something, not nothing.
  return PathKind::kOther;
}

std::optional<std::string> replacementTarget(const char* path) {
  // As many links as the system itself follows in one path.
  constexpr int kMaxLinks = 40;
  std::filesystem::path target(path);
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat status {};
    if (lstat(target.c_str(), &status) != 0) {
      // A link that leads nowhere is no place for a file.
      if (links > 0) return std::nullopt;
      return target.string();
    }
    if (!S_ISLNK(status.st_mode)) return target.string();
    std::error_code error;
    const std::filesystem::path next = std::filesystem::read_symlink(target, error);
    if (error) return std::nullopt;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return std::nullopt;
}

std::optional<std::string> createFileBeside(const char* path) {
  return createWithFreshName(path, static_cast<std::uint64_t>(getpid()), createNewFile);
}

bool mayWriteFile(const char* path) { return access(path, W_OK) == 0; }

bool copyOwnerAndPermissions(const char* from, const char* to) {
  struct stat status {};
  if (stat(from, &status) != 0) return false;
  // The owner can be given only by root; the group by a member of it. Either
  // may be refused without harm: the file stays the process's. The mode goes
  // last, as a change of owner clears the set-user-ID bits.
  if (chown(to, status.st_uid, status.st_gid) != 0) {
    static_cast<void>(chown(to, static_cast<uid_t>(-1), status.st_gid));
  }
  return chmod(to, status.st_mode & 07777) == 0;
}

bool replaceFile(const char* from, const char* to) { return rename(from, to) == 0; }

std::uint64_t startWritingOut(const char* path) {
  // Without waiting for a writer, should a pipe have taken the file's name.
  const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0) return 0;
  struct stat status {};
  std::uint64_t size = 0;
  if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    startWritingRange(descriptor, 0, 0);
    size = static_cast<std::uint64_t>(status.st_size);
  }
  close(descriptor);
  return size;
}

namespace {

#if defined(__linux__)
// The page cache's count of a file's range (Linux 6.5 on); the C library
// does not wrap it yet. Its number is the same on every architecture.
constexpr long kCachestatCall = 451;
struct CachestatRange {
  std::uint64_t offset;
  std::uint64_t length;
};
struct Cachestat {
  std::uint64_t cached;
  std::uint64_t dirty;
  std::uint64_t writeback;
  std::uint64_t evicted;
  std::uint64_t recentlyEvicted;
};
#endif

// Whether the process runs under a filter of system calls (seccomp). Such a
// filter may end the process at a call it does not know, which a call newer
// than the filter, as the page cache's count is, can be. Read anew each time:
// a filter can be put in place at any moment, and the read costs some 10 us.
bool systemCallsFiltered() {
  const int descriptor = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return true;
  char status[4096];
  const ssize_t length = read(descriptor, status, sizeof status - 1);
  close(descriptor);
  if (length <= 0) return true;
  status[length] = '\0';
  constexpr std::string_view kField = "\nSeccomp:";
  const char* at = std::strstr(status, kField.data());
  // A kernel without filters does not name them.
  if (at == nullptr) return false;
  at += kField.size();
  while (*at == ' ' || *at == '\t') ++at;
  return *at != '0';
}

// Whether no cached page of the range waits to be written; false where the
// system cannot tell, or cannot be asked safely.
bool noDirtyPages(int descriptor, std::uint64_t offset, std::uint64_t length) {
#if defined(__linux__)
  if (systemCallsFiltered()) return false;
  CachestatRange range{offset, length};
  Cachestat counts{};
  return syscall(kCachestatCall, descriptor, &range, &counts, 0) == 0 && counts.dirty == 0;
#else
  static_cast<void>(descriptor);
  static_cast<void>(offset);
  static_cast<void>(length);
  return false;
#endif
}

}  // namespace

void dropCleanCachedPages(const char* path, std::uint64_t length) {
  // As dropCachedPages: no device that took the file's place is opened.
  if (length == 0 || kindOfPath(path) != PathKind::kRegularFile) return;
  const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return;
  struct stat status {};
  if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
      noDirtyPages(descriptor, 0, length)) {
    posix_fadvise(descriptor, 0, static_cast<off_t>(length), POSIX_FADV_DONTNEED);
  }
  close(descriptor);
}

void settleTruncatedFile(const char* path) {
  // Only a regular file is opened: opening a device may do something.
  if (kindOfPath(path) != PathKind::kRegularFile) return;
  const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor >= 0) close(descriptor);
}

bool removeRegularFile(const char* path) {
  struct stat status {};
  return lstat(path, &status) == 0 && S_ISREG(status.st_mode) && unlink(path) == 0;
}

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

void enableTerminalSequences(std::FILE* /*terminal*/) {}

std::FILE* openDuplicateStream(int descriptor, const char* mode) {
  const int duplicate = dup(descriptor);
  if (duplicate < 0) return nullptr;
  std::FILE* stream = fdopen(duplicate, mode);
  if (stream == nullptr) close(duplicate);
  return stream;
}

std::string_view moduleFileSuffix() { return ".so"; }

void* symbolOfModuleBesideProgram(const char* moduleName, const char* symbol, std::string& why) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    why = "cannot find the program's folder: " + error.message();
    return nullptr;
  }
  const std::string module = (program.parent_path() / moduleName).string();
  return symbolOfModule(module.c_str(), symbol, why);
}

void* symbolOfModule(const char* modulePath, const char* symbol, std::string& why) {
  // Lazily: binding at once every call between the forty libraries that
  // HDF5 brings, most of them never made, is a tenth of the load's time.
  void* const handle = dlopen(modulePath, RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    why = std::string("cannot load '") + modulePath +
          "': " + (reason != nullptr ? reason : "unknown reason");
    return nullptr;
  }
  void* const address = dlsym(handle, symbol);
  if (address == nullptr) why = std::string("'") + modulePath + "' has no '" + symbol + "'";
  return address;
}

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM};
// Which of kStopSignals have the handler; written before it is installed.
bool handled[std::size(kStopSignals)] = {};

void onStopSignal(int signal) {
  int none = 0;
  caughtSignal.compare_exchange_strong(none, signal);
  // Whichever comes next takes its default action and ends the process.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  for (std::size_t index = 0; index < std::size(kStopSignals); ++index) {
    if (handled[index]) sigaction(kStopSignals[index], &byDefault, nullptr);
  }
}

}  // namespace

void catchStopSignals() {
  for (std::size_t index = 0; index < std::size(kStopSignals); ++index) {
    struct sigaction previous {};
    if (sigaction(kStopSignals[index], nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART, so that a blocked read returns.
    action.sa_flags = 0;
    handled[index] = true;
    sigaction(kStopSignals[index], &action, nullptr);
  }
}

unsigned usableProcessorCount() {
#if defined(__linux__)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
    if (const int count = CPU_COUNT(&allowed); count > 0) return static_cast<unsigned>(count);
  }
#endif
  const unsigned online = std::thread::hardware_concurrency();
  return online > 0 ? online : 1;
}

void moveToAnotherCore() {
#if defined(__linux__)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int current = sched_getcpu();
  if (current < 0 || current >= CPU_SETSIZE ||
      sched_getaffinity(0, sizeof(allowed), &allowed) != 0 || CPU_COUNT(&allowed) < 2 ||
      !CPU_ISSET(current, &allowed)) {
    return;
  }
  cpu_set_t others = allowed;
  CPU_CLR(current, &others);
  // The first call moves the thread before it returns; the second only lets
  // it go back wherever the system sends it later.
  if (sched_setaffinity(0, sizeof(others), &others) == 0) {
    sched_setaffinity(0, sizeof(allowed), &allowed);
  }
#endif
}

}  // namespace plenvik
