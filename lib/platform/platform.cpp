#include "plenvik/platform.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#else
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#endif

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <iterator>
#include <new>
#include <string_view>

#if defined(__linux__) && defined(MADV_HUGEPAGE)
#define PLENVIK_HAS_HUGE_PAGES 1
#endif

namespace plenvik {

namespace {

[[maybe_unused]] std::uintptr_t roundUpToHugePage(std::uintptr_t value) {
  return (value + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
}

// A suffix that no other file beside `path` is likely to have: the process,
// the time and a count mixed, in letters and digits. Whether the name is
// free is for creating the file to tell.
std::string partialSuffix(std::uint64_t process) {
  static std::atomic<std::uint64_t> count{0};
  std::uint64_t mixed =
      process * 0x9E3779B97F4A7C15u ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (count.fetch_add(1) * 0xBF58476D1CE4E5B9u);
  constexpr std::string_view kDigits = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix = ".partial-";
  for (int i = 0; i < 6; ++i) {
    suffix += kDigits[mixed % kDigits.size()];
    mixed /= kDigits.size();
  }
  return suffix;
}

// Tries new names beside `path` until `create` makes one; `create` returns
// true when it made the file and false, with `taken` set, when the name was
// taken already.
template <typename Create>
std::optional<std::string> createWithFreshName(const char* path, std::uint64_t process,
                                               Create create) {
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = std::string(path) + partialSuffix(process);
    bool taken = false;
    if (create(name, taken)) return name;
    if (!taken) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

#if PLENVIK_HAS_HUGE_PAGES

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
  madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void unmapHugePageMemory(void* address, std::size_t size) {
  munmap(address, roundUpToHugePage(size));
}

void adviseHugePages(void* start, std::size_t size) {
  const auto first = roundUpToHugePage(reinterpret_cast<std::uintptr_t>(start));
  const auto end = (reinterpret_cast<std::uintptr_t>(start) + size) / kHugePageSize * kHugePageSize;
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

#else

void* mapHugePageMemory(std::size_t /*size*/) { return nullptr; }
void unmapHugePageMemory(void* /*address*/, std::size_t /*size*/) {}
void adviseHugePages(void* /*start*/, std::size_t /*size*/) {}

#endif

#if defined(_WIN32)

namespace {

// A handle that only reads a file's attributes, closed when it goes away.
class AttributeHandle {
 public:
  // No access rights asked, and every kind of sharing allowed, so that this
  // disturbs no one. Backup semantics lets a directory be opened too.
  explicit AttributeHandle(const char* path)
      : handle_(CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
  ~AttributeHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  AttributeHandle(const AttributeHandle&) = delete;
  AttributeHandle& operator=(const AttributeHandle&) = delete;

  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The C library's stat reports no file number on Windows; the volume serial
// number and file index do the same job.
std::optional<FileIdentity> identityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information)) {
    return std::nullopt;
  }
  return FileIdentity{
      information.dwVolumeSerialNumber,
      (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

// The narrow path as the wide text that the system's wide calls take; the
// narrow text is in the process's code page, as the C library reads it.
std::wstring widePath(const char* path) {
  const int length = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), length);
  wide.resize(static_cast<std::size_t>(length) - 1);
  return wide;
}

// Creates the file `path` only when nothing has that name yet.
bool createNewFile(const std::string& path, bool& taken) {
  const HANDLE file = CreateFileW(widePath(path.c_str()).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    return false;
  }
  CloseHandle(file);
  return true;
}

}  // namespace

PathKind kindOfPath(const char* path) {
  const AttributeHandle file(path);
  if (file.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PathKind::kNothing
                                                                          : PathKind::kOther;
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(file.get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(file.get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return PathKind::kOther;
  }
  return PathKind::kRegularFile;
}

std::optional<std::string> replacementTarget(const char* path) { return std::string(path); }

std::optional<std::string> createFileBeside(const char* path) {
  return createWithFreshName(path, GetCurrentProcessId(), createNewFile);
}

bool copyOwnerAndPermissions(const char* /*from*/, const char* /*to*/) { return true; }

bool mayWriteFile(const char* path) {
  const DWORD attributes = GetFileAttributesW(widePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

bool replaceFile(const char* from, const char* to) {
  return MoveFileExW(widePath(from).c_str(), widePath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool removeRegularFile(const char* path) {
  const std::wstring wide = widePath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
      kindOfPath(path) != PathKind::kRegularFile) {
    return false;
  }
  return DeleteFileW(wide.c_str()) != 0;
}

std::optional<FileIdentity> identityOfPath(const char* path) {
  return identityOfHandle(AttributeHandle(path).get());
}

std::optional<FileIdentity> identityOfStream(std::FILE* stream) {
  return identityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

bool isBlockDevice(const char* /*path*/) { return false; }

std::size_t fileNameStart(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

void bindClosedStandardStreams() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (_get_osfhandle(descriptor) != -1) continue;
    const int null = _open("NUL", descriptor == 0 ? _O_RDONLY : _O_WRONLY);
    if (null >= 0 && null != descriptor) {
      _dup2(null, descriptor);
      _close(null);
    }
  }
}

bool isCharacterDevice(const char* path) {
  // The name decides nothing ("nul", "NUL.txt" and "C:\\x\\nul" may all be
  // the null device): ask the handle what it leads to.
  const AttributeHandle file(path);
  return file.get() != INVALID_HANDLE_VALUE && GetFileType(file.get()) == FILE_TYPE_CHAR;
}

std::optional<std::uint64_t> sizeOfFile(const char* path) {
  const AttributeHandle file(path);
  BY_HANDLE_FILE_INFORMATION information;
  if (file.get() == INVALID_HANDLE_VALUE || GetFileType(file.get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(file.get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  return (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
}

std::optional<std::uint64_t> bytesLeftInFile(std::FILE* stream) {
  struct _stat64 status {};
  if (_fstat64(_fileno(stream), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
    return std::nullopt;
  }
  const __int64 position = _ftelli64(stream);
  if (position < 0) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(status.st_size);
  const auto at = static_cast<std::uint64_t>(position);
  return size > at ? size - at : 0;
}

bool isTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

void enableTerminalSequences(std::FILE* terminal) {
  const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(terminal)));
  DWORD mode = 0;
  if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
    SetConsoleMode(console, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
}

std::FILE* openDuplicateStream(int descriptor, const char* mode) {
  const int duplicate = _dup(descriptor);
  if (duplicate < 0) return nullptr;
  std::FILE* stream = _fdopen(duplicate, mode);
  if (stream == nullptr) _close(duplicate);
  return stream;
}

void* symbolOfModuleBesideProgram(const char* moduleName, const char* symbol, std::string& why) {
  char program[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
  if (length == 0 || length == MAX_PATH) {
    why = "cannot find the program's folder";
    return nullptr;
  }
  std::string module(program, length);
  module.erase(module.find_last_of("\\/") + 1);
  module += moduleName;
  return symbolOfModule(module.c_str(), symbol, why);
}

void* symbolOfModule(const char* modulePath, const char* symbol, std::string& why) {
  const HMODULE handle = LoadLibraryA(modulePath);
  if (handle == nullptr) {
    why = std::string("cannot load '") + modulePath + "'";
    return nullptr;
  }
  void* const address = reinterpret_cast<void*>(GetProcAddress(handle, symbol));
  if (address == nullptr) why = std::string("'") + modulePath + "' has no '" + symbol + "'";
  return address;
}

#else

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
  struct stat status {};
  if (stat(path, &status) == 0) {
    return S_ISREG(status.st_mode) ? PathKind::kRegularFile : PathKind::kOther;
  }
  const bool missing = errno == ENOENT || errno == ENOTDIR;
  struct stat link {};
  // A link that leads nowhere is something, not nothing.
  return missing && lstat(path, &link) != 0 ? PathKind::kNothing : PathKind::kOther;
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
  void* const handle = dlopen(modulePath, RTLD_NOW | RTLD_LOCAL);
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

#endif

namespace {

std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

}  // namespace

int caughtStopSignal() { return caughtSignal.load(); }

#if defined(_WIN32)

namespace {

BOOL WINAPI onConsoleControl(DWORD event) {
  const int signal = event == CTRL_C_EVENT ? SIGINT : event == CTRL_BREAK_EVENT ? SIGTERM : 0;
  if (signal == 0) return FALSE;  // closing the console or logging off: the system's way
  int none = 0;
  // The second one finds the flag set and leaves the process to the system.
  return caughtSignal.compare_exchange_strong(none, signal) ? TRUE : FALSE;
}

}  // namespace

void catchStopSignals() { SetConsoleCtrlHandler(onConsoleControl, TRUE); }

#else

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

#endif

}  // namespace plenvik
