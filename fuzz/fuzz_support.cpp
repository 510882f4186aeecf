/*
 * Gives the fuzz targets a per-process scratch directory and whole-file reads and writes. Open,
 * read and write errors end in fail, which aborts, so callers have no status to check.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "plenvik/file_handle.h"

namespace plenvik::fuzz {

namespace {

std::string makeScratchDirectory() {
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                         ? "/dev/shm"
                                         : std::filesystem::temp_directory_path();
  // mkdtemp replaces the X's in place, so the string must be writable and afterwards holds the
  // real path.
  std::string pattern = (base / "plenvik-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) fail("cannot create the scratch directory");
  return pattern;
}

struct ScratchDirectory {
  std::string path = makeScratchDirectory();
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

const std::string& scratchDirectory() {
  // Destroyed at normal exit only: abort skips static destructors, so a failed check leaves the
  // directory behind.
  static const ScratchDirectory directory;
  return directory.path;
}

void writeBytes(const std::string& path, std::string_view bytes) {
  FileHandle file(std::fopen(path.c_str(), "wb"));
  if (!file) fail("cannot create a scratch file");
  // Buffered bytes may reach the file only at close, so its result counts too.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() || !file.close()) {
    fail("cannot write a scratch file");
  }
}

std::string readBytes(const std::string& path) {
  FileHandle file(std::fopen(path.c_str(), "rb"));
  if (!file) fail("cannot open a scratch file");
  std::string bytes;
  char chunk[65536];
  // fread returns 0 at the end and on error alike; ferror tells them apart.
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) {
    bytes.append(chunk, got);
  }
  if (std::ferror(file.get())) fail("cannot read a scratch file");
  return bytes;
}

void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace plenvik::fuzz
