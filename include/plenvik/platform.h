// What differs between Windows and POSIX systems, behind one interface: which
// file a name or an open stream leads to, what kind of file it is and its size,
// terminals, duplicated standard streams, and how a module exports a symbol.
//
// Paths are narrow strings in the process's code page (UTF-8 on POSIX systems
// and in plenvik.exe, which declares it in its manifest; the system's ANSI
// code page in a host such as MATLAB or Octave on Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// Marks a function that a loadable module exports (the MEX gateway).
#if defined(_WIN32)
#define PLENVIK_EXPORT __declspec(dllexport)
#else
#define PLENVIK_EXPORT __attribute__((visibility("default")))
#endif

namespace plenvik {

// What makes an existing file itself, whatever name reaches it: the device
// (volume) and the file's number on it. A device node (POSIX) is known by the
// device it leads to, as two nodes of one disk lead to the same bytes.
struct FileIdentity {
  std::uint64_t device = 0;  // for a device node: the device it leads to
  std::uint64_t number = 0;  // for a device node: 0
  bool deviceNode = false;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file at `path`; nothing when it does not exist or cannot
// be examined. Opens nothing for writing and changes nothing.
std::optional<FileIdentity> identityOfPath(const char* path);

// Where the last part of `path` (the file's own name) begins: just after its
// last folder separator ('/', and on Windows '\\' too), or 0 when it has
// none. Splits the bytes as they are, whatever the code page.
std::size_t fileNameStart(std::string_view path);

// The identity of the file behind an open stream; nothing when unknown.
std::optional<FileIdentity> identityOfStream(std::FILE* stream);

// Whether `path` leads to a character device: the null device, a terminal or
// a serial line (on Windows also NUL and CON). Such a device keeps nothing
// that is written to it. False when nothing exists at `path` or it cannot be
// examined. Opens nothing for writing and changes nothing.
bool isCharacterDevice(const char* path);

// Whether `path` leads to a block device (a disk, a partition, a loop
// device): writing there overwrites what the device holds. False on Windows,
// where no path names one as a file, and when nothing exists at `path`.
bool isBlockDevice(const char* path);

// The size in bytes of the regular file at `path`; nothing when there is no
// regular file or it cannot be examined. Opens nothing for writing.
std::optional<std::uint64_t> sizeOfFile(const char* path);

// The bytes of the regular file behind `stream` from the stream's position to
// the file's end at this moment; nothing when the stream leads to anything
// else (a pipe, a device) or cannot be examined.
std::optional<std::uint64_t> bytesLeftInFile(std::FILE* stream);

// Asks the system to drop the pages of the regular file at `path` that it
// keeps in memory; the file itself stays as it is, only read from its storage
// again when next read. For a file about to be replaced: the system gives
// back all of its pages when the file is renamed over, in that one step,
// after the output is whole. Does nothing where `path` holds no regular file,
// or the system offers no such request (Windows).
void dropCachedPages(const char* path);

// Asks the system to start writing the `length` bytes at `offset` of the
// file behind `stream`, written there already, back to its storage, and
// returns without waiting: what is still to be written when the file is
// closed or renamed over another then costs that step less. The bytes still
// in the stream's buffer are not touched. Does nothing where the system has
// no such request (Windows), nor for a pipe or a device.
void startWritingBack(std::FILE* stream, std::uint64_t offset, std::uint64_t length);

// What a path leads to, following symbolic links: nothing at all, a regular
// file, or something else (a folder, a device, a pipe, a socket, a link that
// leads nowhere, or a path that cannot be examined).
enum class PathKind { kNothing, kRegularFile, kOther };
PathKind kindOfPath(const char* path);

// The path whose file writing to `path` would replace: `path` itself, or
// where its chain of symbolic links ends, so that a replacement goes where
// the link leads instead of replacing the link. Nothing when the links cannot
// be followed to an existing file.
std::optional<std::string> replacementTarget(const char* path);

// Creates a new, empty regular file in the folder of `path`, named after it
// with a suffix of its own ("<path>.partial-XXXXXX"), with the permissions
// that a newly created file gets. Never opens a file that exists already.
// Returns the new file's path; nothing when it cannot be created.
std::optional<std::string> createFileBeside(const char* path);

// Whether the process may write the existing file at `path` (its access
// permissions, and on Windows its read-only attribute, allow it). False when
// nothing is there or it cannot be examined. Opens nothing for writing.
bool mayWriteFile(const char* path);

// Gives the file `to` the owner, group and access permissions of the file
// `from`, as far as the process may (on POSIX systems: the owner only for
// root, the group where the process belongs to it, then the mode bits;
// Windows files take theirs from their folder, and nothing is done there).
// False when the permissions cannot be given.
bool copyOwnerAndPermissions(const char* from, const char* to);

// Gives the regular file `from` the name `to` in one step, replacing the
// regular file that may be at `to`: a reader of `to` sees the old file or the
// new one, whole. Both lie in one folder. False, changing nothing, when it
// cannot.
bool replaceFile(const char* from, const char* to);

// Asks the system to start writing what the regular file at `path` holds so
// far to its storage, and returns without waiting for it. Nothing where the
// system takes no such request or the file cannot be opened; the file's
// bytes are the same either way. Returns how many bytes the file holds (0
// where it is no regular file or cannot be opened).
std::uint64_t startWritingOut(const char* path);

// Asks the system to drop its cached pages of the first `length` bytes of
// the regular file at `path`, but only where none of those pages is waiting
// to be written: the system would write such pages out first, work lost on a
// file about to be replaced. The file stays as it is. Nothing where `path`
// holds no regular file or the system cannot tell which pages wait (Linux
// before 6.5, Windows), nor under a filter of system calls, which may end
// the process at the call that tells.
void dropCleanCachedPages(const char* path, std::uint64_t length);

// Opens and closes the regular file at `path` once, for a file just created
// by truncating it, while it is still empty: some file systems (ext4) take a
// truncated file for one rewritten in place and write all of it out at its
// next close, on the closing thread; a close while it is empty ends that.
// Nothing where the system has no such rule or `path` is no regular file.
void settleTruncatedFile(const char* path);

// Removes `path` when it is a regular file itself (not a link to one); true
// when it did. Leaves anything else alone.
bool removeRegularFile(const char* path);

// Opens the null device on each of the process's standard descriptors 0, 1
// and 2 that is closed, so that no file the process opens later takes its
// number and receives what is meant for a standard stream. Call it first in
// main().
void bindClosedStandardStreams();

// Whether `stream` is a terminal (a console window on Windows).
bool isTerminal(std::FILE* stream);

// Lets the terminal behind `terminal` interpret escape sequences such as
// "\033[K": a Windows console shows them as text unless told to interpret
// them; elsewhere terminals do already.
void enableTerminalSequences(std::FILE* terminal);

// A new stream, opened with `mode`, on a duplicate of the process's file
// descriptor `descriptor` (0, 1 or 2), so that closing the stream leaves the
// process's own stream open; nothing when either step fails.
std::FILE* openDuplicateStream(int descriptor, const char* mode);

// How the names of loadable module files end here: ".dll" or ".so".
std::string_view moduleFileSuffix();

// Loads the module file `moduleName` from the folder of the running program
// and returns the address of its exported `symbol`; the module stays loaded
// until the process ends. Nothing, with the reason in `why`, when either
// cannot be had.
void* symbolOfModuleBesideProgram(const char* moduleName, const char* symbol, std::string& why);

// Loads the module file at `modulePath` and returns the address of its
// exported `symbol`; the module stays loaded until the process ends. The path
// names the folder too: a bare name is looked for where the system looks for
// libraries. Nothing, with the reason in `why`, when either cannot be had.
// Calls between the libraries that the module brings are bound at their first
// call, as far as those libraries allow; a module linked to be bound whole
// when loaded (the typed outputs' modules are) still has each of its own
// needs checked here, and a library that lacks one makes the load fail.
void* symbolOfModule(const char* modulePath, const char* symbol, std::string& why);

// The size of a huge page of memory where the system gives memory in them.
inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

// Writable memory for `size` bytes, aligned to kHugePageSize and asked to be
// backed by huge pages, where the system can do that (Linux), all but a last
// huge page that `size` fills less than half; nullptr where it cannot.
// Throws std::bad_alloc when the system has no memory to map. Give it back
// with unmapHugePageMemory(address, size).
void* mapHugePageMemory(std::size_t size);
void unmapHugePageMemory(void* address, std::size_t size);
// Memory of mapHugePageMemory(size) made `newSize` bytes (no fewer than
// `size`), the first `size` kept: its pages move to the new mapping, never
// copied byte by byte, and huge pages stay whole. Returns the new address;
// the old one is then no more. Throws std::bad_alloc when the system has no
// memory to map, the old memory then as it was.
void* remapHugePageMemory(void* address, std::size_t size, std::size_t newSize);

// Asks that the whole huge pages inside [start, start + size), memory that is
// about to be written, be backed by huge pages; where the system cannot, or
// refuses, nothing changes.
void adviseHugePages(void* start, std::size_t size);

// The processors this process may run on: those of its affinity mask where
// the system has one (Linux, Windows), else those online; at least 1. A
// process pinned to two cores of a larger machine gets 2.
unsigned usableProcessorCount();

// Moves the calling thread to another of the cores that it may run on, and
// leaves it free to run on all of them again, as before. For a thread that
// has just started another: some systems queue the new thread on the
// starter's core, busy as it is, and move one of the two to an idle core only
// at their next balancing, milliseconds later; moved, the two run side by
// side at once. Does nothing where the thread may run on one core only, or
// the system offers no such move (only Linux does).
void moveToAnotherCore();

// Makes the first interrupt (Ctrl-C: SIGINT) or termination request
// (SIGTERM; Ctrl-Break on Windows) set a flag that caughtStopSignal() reads,
// instead of ending the process, so that a long task can stop and clean up;
// a second one ends the process as before. On POSIX systems a read that
// blocks (a FIFO, a terminal) is interrupted by the signal and fails, and a
// signal that the process was started with ignored (a background job of a
// shell) stays ignored. On Windows the flag is set from a thread of the
// system's, and a blocked read goes on blocking. Call it once, early.
void catchStopSignals();

// 0 while no signal that catchStopSignals watches has come; then the number
// of the first one (SIGINT, or SIGTERM also for Ctrl-Break). Safe from any
// thread.
int caughtStopSignal();

}  // namespace plenvik
