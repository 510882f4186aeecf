/*
 * Puts questions about files, streams, memory and stop signals to the operating system, with
 * separate Windows and POSIX bodies behind the same functions. Most failures come back as an empty
 * optional, null or false, and the symbol lookup adds a text saying why; a failed huge page
 * mapping throws. The file queries keep nothing between calls. Stop signals do share state: once
 * catchStopSignals has run, a handler stores the first signal's number and caughtStopSignal lets
 * the program poll it.
 */
#include "platform.h"

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#else
#include <dlfcn.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#endif

#include <atomic>
#include <csignal>
#include <cstdint>
#include <iterator>
#include <new>

#if defined(__linux__) && defined(MADV_HUGEPAGE)
#define PLENVIK_HAS_HUGE_PAGES 1
#endif

namespace plenvik {

namespace {

// An exact multiple, zero included, stays as it is; one byte more moves up a whole huge page.
[[maybe_unused]] std::uintptr_t roundUpToHugePage(std::uintptr_t value) {
  return (value + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
}

}  // namespace

#if PLENVIK_HAS_HUGE_PAGES

void* mapHugePageMemory(std::size_t size) {
  // Mapped with a huge page to spare, then cut to an aligned span.
  const std::size_t length = roundUpToHugePage(size);
  // mmap aligns only to ordinary pages, so a span of just `length` bytes could start between two
  // huge page boundaries.
  void* const mapped = mmap(nullptr, length + kHugePageSize, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto address = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = roundUpToHugePage(address);
  if (aligned > address) munmap(mapped, aligned - address);
  // A mapping that starts a quarter of a huge page past a boundary loses three quarters at the
  // front and one quarter here, which leaves exactly `length` bytes. One that is already aligned
  // loses the whole spare page here.
  if (const std::size_t tail = address + kHugePageSize - aligned; tail > 0) {
    munmap(reinterpret_cast<void*>(aligned + length), tail);
  }
  // Only a hint, so the result is ignored: if it is refused, the memory works with ordinary pages.
  madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

// Takes the size given to mapHugePageMemory, not the rounded one; rounding it the same way again
// gives the full mapped length.
void unmapHugePageMemory(void* address, std::size_t size) {
  munmap(address, roundUpToHugePage(size));
}

// Rounds the start up and the end down, so that the advice stays within the caller's range. A
// range from half a huge page to two and a half covers one whole page, from one to two; a range
// without a whole page is left alone.
void adviseHugePages(void* start, std::size_t size) {
  const auto first = roundUpToHugePage(reinterpret_cast<std::uintptr_t>(start));
  const auto end = (reinterpret_cast<std::uintptr_t>(start) + size) / kHugePageSize * kHugePageSize;
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

#else

// Null means that this platform has no such mapping, whereas a mapping that fails on Linux throws,
// so callers must allow for both.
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
  // A copy would close the same handle twice.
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
  // The index arrives as two 32-bit halves: a high half of 1 and a low half of 2 give 4294967298.
  return FileIdentity{
      information.dwVolumeSerialNumber,
      (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

}  // namespace

std::optional<FileIdentity> identityOfPath(const char* path) {
  // The temporary lives until the end of the full expression, so the handle is still open while it
  // is examined.
  return identityOfHandle(AttributeHandle(path).get());
}

std::optional<FileIdentity> identityOfStream(std::FILE* stream) {
  // The handle belongs to the stream, so it is not wrapped in an AttributeHandle, which would
  // close it.
  return identityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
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
  // Directories also count as disk files and can be opened here, hence the separate attribute
  // test.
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
  // GetConsoleMode fails when the stream is redirected to a file or pipe, which is then left
  // untouched.
  if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
    SetConsoleMode(console, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
}

std::FILE* openDuplicateStream(int descriptor, const char* mode) {
  const int duplicate = _dup(descriptor);
  if (duplicate < 0) return nullptr;
  std::FILE* stream = _fdopen(duplicate, mode);
  // The stream takes over the descriptor only on success; otherwise it must be closed here or it
  // would leak.
  if (stream == nullptr) _close(duplicate);
  return stream;
}

void* symbolOfModuleBesideProgram(const char* moduleName, const char* symbol, std::string& why) {
  char program[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
  // A path that does not fit is cut short and reported with the buffer's full size, so that length
  // counts as a failure.
  if (length == 0 || length == MAX_PATH) {
    why = "cannot find the program's folder";
    return nullptr;
  }
  std::string module(program, length);
  // The separator stays: "C:\\tools\\a.exe" becomes "C:\\tools\\", ready for the module's name.
  module.erase(module.find_last_of("\\/") + 1);
  module += moduleName;
  const HMODULE handle = LoadLibraryA(module.c_str());
  if (handle == nullptr) {
    why = "cannot load '" + module + "'";
    return nullptr;
  }
  // The module stays loaded, because the address returned points into it.
  void* const address = reinterpret_cast<void*>(GetProcAddress(handle, symbol));
  if (address == nullptr) why = "'" + module + "' has no '" + symbol + "'";
  return address;
}

#else

std::optional<FileIdentity> identityOfPath(const char* path) {
  struct stat status {};
  // stat follows symbolic links, so a link and its target give the same identity.
  if (stat(path, &status) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

std::optional<FileIdentity> identityOfStream(std::FILE* stream) {
  struct stat status {};
  if (fstat(fileno(stream), &status) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

bool isCharacterDevice(const char* path) {
  struct stat status {};
  return stat(path, &status) == 0 && S_ISCHR(status.st_mode);
}

std::optional<std::uint64_t> sizeOfFile(const char* path) {
  struct stat status {};
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::uint64_t> bytesLeftInFile(std::FILE* stream) {
  struct stat status {};
  if (fstat(fileno(stream), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  // This is the reader's logical position: bytes buffered by the stream but not yet consumed still
  // count as left.
  const off_t position = ftello(stream);
  if (position < 0) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(status.st_size);
  const auto at = static_cast<std::uint64_t>(position);
  // The position may lie past the end, for instance after the file shrank, and the unsigned
  // difference would then wrap to a huge number.
  return size > at ? size - at : 0;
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
  // The link names the running executable whatever the working directory; the error_code overload
  // reports a failure instead of throwing.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    why = "cannot find the program's folder: " + error.message();
    return nullptr;
  }
  const std::string module = (program.parent_path() / moduleName).string();
  // RTLD_NOW makes unresolved functions fail here, where the reason can be reported, rather than
  // at their first call.
  void* const handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    why = "cannot load '" + module + "': " + (reason != nullptr ? reason : "unknown reason");
    return nullptr;
  }
  void* const address = dlsym(handle, symbol);
  if (address == nullptr) why = "'" + module + "' has no '" + symbol + "'";
  return address;
}

#endif

namespace {

// Zero until a stop signal arrives. Both handlers exchange only against zero, so the first number
// stays.
std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

}  // namespace

int caughtStopSignal() { return caughtSignal.load(); }

#if defined(_WIN32)

namespace {

// Windows calls this on a thread of its own. TRUE means handled; FALSE passes the event on to the
// next handler, by default the one that ends the process.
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

// Runs in signal context, where only async-signal-safe calls are allowed; sigaction and
// sigemptyset are among them.
void onStopSignal(int signal) {
  int none = 0;
  caughtSignal.compare_exchange_strong(none, signal);
  // Whichever comes next takes its default action and ends the process.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  for (std::size_t index = 0; index < std::size(kStopSignals); ++index) {
    // A signal that was ignored from the start must stay ignored, so only those marked as handled
    // are reset.
    if (handled[index]) sigaction(kStopSignals[index], &byDefault, nullptr);
  }
}

}  // namespace

void catchStopSignals() {
  for (std::size_t index = 0; index < std::size(kStopSignals); ++index) {
    struct sigaction previous {};
    // This call only queries. A signal already ignored, as a shell may arrange for background
    // jobs, keeps that setting.
    if (sigaction(kStopSignals[index], nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART, so that a blocked read returns.
    action.sa_flags = 0;
    // Set first because the signal may arrive as soon as the handler is installed, and an unmarked
    // one would not be reset to its default.
    handled[index] = true;
    sigaction(kStopSignals[index], &action, nullptr);
  }
}

#endif

}  // namespace plenvik
