// platform.h on Windows.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <csignal>
#include <cstdint>
#include <new>
#include <string>
#include <thread>

#include "platform/platform_shared.h"
#include "plenvik/platform.h"

namespace plenvik {

// No huge pages: large buffers take the ordinary allocation.
void* mapHugePageMemory(std::size_t /*size*/) { return nullptr; }
void unmapHugePageMemory(void* /*address*/, std::size_t /*size*/) {}
void* remapHugePageMemory(void* /*address*/, std::size_t /*size*/, std::size_t /*newSize*/) {
  throw std::bad_alloc();  // no memory comes from mapHugePageMemory here
}
void adviseHugePages(void* /*start*/, std::size_t /*size*/) {}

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

// The lazy writer takes no request to start early; a replacement is
// written through when it is renamed (MOVEFILE_WRITE_THROUGH).
// Windows writes a file out in its own time; only the size is told.
std::uint64_t startWritingOut(const char* path) {
  return kindOfPath(path) == PathKind::kRegularFile ? sizeOfFile(path).value_or(0) : 0;
}

void dropCleanCachedPages(const char* /*path*/, std::uint64_t /*length*/) {}

void settleTruncatedFile(const char* /*path*/) {}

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

void dropCachedPages(const char* /*path*/) {}

void startWritingBack(std::FILE* /*stream*/, std::uint64_t /*offset*/, std::uint64_t /*length*/) {}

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

std::string_view moduleFileSuffix() { return ".dll"; }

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

void moveToAnotherCore() {}

unsigned usableProcessorCount() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
    unsigned count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  const unsigned online = std::thread::hardware_concurrency();
  return online > 0 ? online : 1;
}

}  // namespace plenvik
