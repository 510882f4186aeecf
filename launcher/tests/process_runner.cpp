/*
 * Runs a program as a child process, waits for it to end, and returns its exit status with the
 * bytes it wrote to standard output and standard error. runProcess picks two files in the
 * request's scratch directory, runChild points the child's streams at them, and readWholeFile
 * reads them back once the child has ended. runChild and inheritedEnvironment exist once for
 * Windows and once for POSIX; childEnvironment, which merges the inherited variables with the
 * request's, serves both. A child that cannot be started ends in std::runtime_error, not in a
 * status.
 */
#include "process_runner.h"

#include <cwchar>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

// Binary mode keeps CR LF as the child wrote it. A file that cannot be opened gives an empty
// string, not an error.
std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

bool isReplacedOrDropped(std::string_view entry, const ProcessRequest& request) {
  const std::string_view name = entry.substr(0, entry.find('='));
  // The empty prefix needs its own check: every name starts with an empty text, so without it the
  // whole inherited environment would be dropped.
  if (!request.droppedVariablePrefix.empty() && name.starts_with(request.droppedVariablePrefix)) {
    return true;
  }
  for (const EnvironmentVariable& variable : request.environment) {
    if (name == variable.name) {
      return true;
    }
  }
  return false;
}

// Only inherited entries are filtered. With the dropped prefix "MCLSTANDIN_", an inherited
// MCLSTANDIN_LOG goes, while one set in the request still reaches the child. Removing replaced
// names first keeps the child from getting two entries for one name.
std::vector<std::string> childEnvironment(const ProcessRequest& request,
                                          const std::vector<std::string>& inherited) {
  std::vector<std::string> entries;
  for (const std::string& entry : inherited) {
    if (!isReplacedOrDropped(entry, request)) {
      entries.push_back(entry);
    }
  }
  for (const EnvironmentVariable& variable : request.environment) {
    entries.push_back(variable.name + "=" + variable.value);
  }
  return entries;
}

#if defined(_WIN32)

std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) {
    return {};
  }
  // The first call only counts the UTF-16 units, the second fills the string. As the length is
  // passed explicitly, no terminator is counted. A length of 0 is an error to this function, hence
  // the early return for empty text.
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), result.data(),
                      length);
  return result;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length,
                      nullptr, nullptr);
  return result;
}

// Quotes one argument so that the C runtime's start-up splits it back out
// unchanged: backslashes count only before a double quote.
std::wstring quotedArgument(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t character : argument) {
    if (character == L'\\') {
      ++backslashes;
      continue;
    }
    // A run of n backslashes before a double quote becomes 2n + 1, the last one escaping the
    // quote: a\"b turns into a\\\"b. Before any other character the run is copied as it is.
    quoted.append(character == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += character;
  }
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

std::vector<std::string> inheritedEnvironment() {
  std::vector<std::string> entries;
  wchar_t* block = GetEnvironmentStringsW();
  // The block is a row of null-terminated entries that ends with an empty one.
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    entries.push_back(narrow(entry));
  }
  FreeEnvironmentStringsW(block);
  return entries;
}

// Closes its handle at the end of the scope, also when a later step throws. It cannot be copied,
// since two owners would close the same handle twice.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) {
      CloseHandle(handle_);
    }
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

HANDLE openInheritable(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  // TRUE makes the handle inheritable; without it the child could not use the handle as a standard
  // stream.
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &attributes, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot open " + path.string());
  }
  return handle;
}

int runChild(const ProcessRequest& request, const std::filesystem::path& outputPath,
             const std::filesystem::path& errorPath) {
  std::wstring commandLine;
  // The arguments are the child's whole command line, its own name first: request.program only
  // selects the executable.
  for (const std::string& argument : request.arguments) {
    if (!commandLine.empty()) {
      commandLine += L' ';
    }
    commandLine += quotedArgument(wide(argument));
  }
  std::wstring environmentBlock;
  for (const std::string& entry : childEnvironment(request, inheritedEnvironment())) {
    environmentBlock += wide(entry);
    environmentBlock += L'\0';
  }
  // Each entry ends in a null and one more ends the block: A=1, null, B=2, null, null.
  environmentBlock += L'\0';

  const OwnedHandle input(openInheritable(L"NUL", GENERIC_READ, OPEN_EXISTING));
  const OwnedHandle output(openInheritable(outputPath, GENERIC_WRITE, CREATE_ALWAYS));
  const OwnedHandle error(openInheritable(errorPath, GENERIC_WRITE, CREATE_ALWAYS));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = output.get();
  startup.hStdError = error.get();
  PROCESS_INFORMATION process{};
  // Wine now and then refuses a start while other tests start processes
  // side by side; the child never ran then, so a start again tests the same.
  constexpr int kStartAttempts = 4;
  bool started = false;
  DWORD startError = 0;
  for (int attempt = 1; attempt <= kStartAttempts && !started; ++attempt) {
    // The command line is passed as a mutable buffer because CreateProcessW may write into it.
    // Handle inheritance must be on for the three streams, and the Unicode flag must match the
    // wide environment block.
    started = CreateProcessW(request.program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT, environmentBlock.data(), nullptr, &startup,
                             &process) != 0;
    if (!started) {
      // Read before Sleep, as a later system call may overwrite the error code.
      startError = GetLastError();
      Sleep(100 * attempt);
    }
  }
  if (!started) {
    throw std::runtime_error("cannot start " + request.program.string() + " (Windows error " +
                             std::to_string(startError) + ", " + std::to_string(kStartAttempts) +
                             " attempts)");
  }
  const OwnedHandle processHandle(process.hProcess);
  const OwnedHandle threadHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  return static_cast<int>(exitCode);
}

#else

std::vector<std::string> inheritedEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

// posix_spawn wants mutable, null-terminated arrays of C strings.
std::vector<char*> pointerArray(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

class SpawnFileActions {
 public:
  SpawnFileActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  // The mode 0644 counts only where flags holds O_CREAT.
  void open(int descriptor, const std::filesystem::path& path, int flags) {
    posix_spawn_file_actions_addopen(&actions_, descriptor, path.c_str(), flags, 0644);
  }
  void close(int descriptor) { posix_spawn_file_actions_addclose(&actions_, descriptor); }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

int runChild(const ProcessRequest& request, const std::filesystem::path& outputPath,
             const std::filesystem::path& errorPath) {
  std::vector<std::string> arguments = request.arguments;
  std::vector<std::string> environment = childEnvironment(request, inheritedEnvironment());
  // These pointers lead into the strings of `arguments` and `environment`, so both vectors must
  // stay alive and unchanged until posix_spawn has returned.
  const std::vector<char*> argumentPointers = pointerArray(arguments);
  const std::vector<char*> environmentPointers = pointerArray(environment);

  SpawnFileActions actions;
  actions.open(STDIN_FILENO, "/dev/null", O_RDONLY);
  // The actions run in the child before its program starts, so this process keeps its own streams.
  switch (request.standardOutput) {
    case ProcessRequest::Output::kCaptured:
      actions.open(STDOUT_FILENO, outputPath, O_WRONLY | O_CREAT | O_TRUNC);
      break;
    // Writes to /dev/full fail as on a full disk, which shows how the program handles lost output.
    case ProcessRequest::Output::kFullDevice:
      actions.open(STDOUT_FILENO, "/dev/full", O_WRONLY);
      break;
    case ProcessRequest::Output::kClosed:
      actions.close(STDOUT_FILENO);
      break;
  }
  actions.open(STDERR_FILENO, errorPath, O_WRONLY | O_CREAT | O_TRUNC);

  pid_t child = 0;
  if (posix_spawn(&child, request.program.c_str(), actions.get(), nullptr, argumentPointers.data(),
                  environmentPointers.data()) != 0) {
    throw std::runtime_error("cannot start " + request.program.string());
  }
  int waitStatus = 0;
  // A child ended by a signal has no exit status, so it is reported as an exception.
  if (waitpid(child, &waitStatus, 0) != child || !WIFEXITED(waitStatus)) {
    throw std::runtime_error(request.program.string() + " did not exit normally");
  }
  // Only the low 8 bits arrive here: a child that returns -1 gives 255, whereas the Windows
  // version gives -1.
  return WEXITSTATUS(waitStatus);
}

#endif

}  // namespace

ProcessOutcome runProcess(const ProcessRequest& request) {
  const std::filesystem::path outputPath = request.scratchDirectory / "stdout.bin";
  const std::filesystem::path errorPath = request.scratchDirectory / "stderr.bin";
  const int exitStatus = runChild(request, outputPath, errorPath);
  // The files are read only after runChild has waited for the child, so its output is complete.
  return {exitStatus, readWholeFile(outputPath), readWholeFile(errorPath)};
}
