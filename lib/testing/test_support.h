// Helpers shared by the conversion module's tests.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "plenvik/description.h"
#include "plenvik/field_table.h"
#include "plenvik/reporter.h"

namespace plenvik::testing {

// A fresh directory, removed with its content when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::filesystem::path path() const { return path_; }
  // The path of `name` inside the directory, as the narrow string the module takes.
  std::string file(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);
bool exists(const std::string& path);

// Keeps every message of a conversion: out() holds the checksum messages,
// which the MEX module and the command line write to standard output, err()
// the errors, which they write to standard error.
class CapturingReporter final : public Reporter {
 public:
  void error(std::string_view line) override { err_ += line; }
  void checksumMismatch(std::string_view line) override { out_ += line; }

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  std::string out_;
  std::string err_;
};

// Equality of large byte strings, reporting the first difference instead of
// a full diff.
::testing::AssertionResult sameBytes(std::string_view actual, std::string_view expected);

// Names each case of INSTANTIATE_TEST_SUITE_P after its `label` (letters,
// digits and underscores, unique in the suite), so that test names stay the
// same from run to run. Give the case type a PrintTo that prints the label
// too: gtest shows the parameter in the test list, which ctest takes into the
// name, and in failure messages, as a dump of the object's bytes otherwise.
struct CaseLabel {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.label;
  }
};

// `text` as the platform's text-mode streams and files store it: each line
// feed becomes CR LF on Windows.
std::string withPlatformLineEnds(std::string text);

// `size` bytes that repeat nowhere near a page's length, for files whose
// every byte must come back.
std::string patternedBytes(std::size_t size);

// A field table built from definition lines of seven tokens each.
FieldTable tableOf(const std::vector<std::string>& lines);

// A binary instrument's description with header "HD" and one column `name`
// of `valueClass` and `unit`, finished as the converters finish theirs (with
// the checksum verdicts where `checksums`).
Description oneBinaryColumn(std::string_view name, ValueClass valueClass, bool checksums,
                            std::string_view unit = "");

// The bytes a converter wrote for `raw`: `convert` gets an open raw stream and
// an open output stream.
template <typename Convert>
std::string convertBytes(std::string_view raw, Convert convert) {
  // Named files in a directory of their own: the names tmpfile() picks can
  // clash between test processes that run side by side under Wine.
  const TempDir dir;
  const std::string rawPath = dir.file("raw");
  const std::string outPath = dir.file("out");
  writeFile(rawPath, raw);
  std::FILE* rawFile = std::fopen(rawPath.c_str(), "rb");
  std::FILE* outFile = std::fopen(outPath.c_str(), "wb");
  if (rawFile == nullptr || outFile == nullptr) {
    ADD_FAILURE() << "cannot open the files of a conversion in " << dir.path();
  } else {
    convert(rawFile, outFile);
  }
  if (rawFile != nullptr) std::fclose(rawFile);
  if (outFile != nullptr) std::fclose(outFile);
  return readFile(outPath);
}

}  // namespace plenvik::testing
