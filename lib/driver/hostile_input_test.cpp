// Whole conversions on hostile inputs and paths: each must end with its
// message and status, leave exactly the expected files, and never change the
// definition or the raw log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "plenvik/convert_raw_file.h"
#include "testing/test_support.h"

namespace plenvik {
namespace {

using namespace std::string_literals;
using testing::CapturingReporter;
using testing::readFile;
using testing::sameBytes;
using testing::writeFile;

const std::string kDelimited =
    "VLF_INSTRUMENT HDR a 0 AS b NONE\nT x a 0 AS b NONE\nP x a 0 AS b COUNT\n";
const std::string kDelimitedRaw = "HDR,1.5,0\r\nHDR,2,3\r\n";
const std::string kDelimitedOutput = "1.5 0.0\r\n2 3\r\n";
const std::string kBinary = "INSTRUMENT AB a 2 AS b NONE\nV x a 2 BU b NONE\n";

// Where a case puts each of the four paths: "" for the usual file name in the
// scratch directory, "{dir}" for the scratch directory itself, an absolute
// path as it stands, "?name" for a file of that name that is not created, or
// any other file name inside the scratch directory.
struct Paths {
  std::string definition = "";
  std::string table = "";
  std::string raw = "";
  std::string output = "";
};

struct HostileCase {
  const char* label;
  std::string definition;
  std::string raw;
  Paths paths;
  int status;
  // Placeholders {definition}, {table}, {raw}, {output} and {dir} stand for
  // the paths the conversion was given.
  std::string err;
  std::vector<std::string> filesAfterwards;  // names in the scratch directory
  std::string output = "";                   // when an output file is left
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.label; }

// `head`, `text` as many times as given, then `tail`. Appended piece by
// piece: GCC 12 takes "literal" + std::string for a copy between overlapping
// bytes and warns (-Wrestrict), falsely.
std::string repeated(std::string_view text, std::size_t times, std::string_view head = "",
                     std::string_view tail = "") {
  std::string result;
  result.reserve(head.size() + text.size() * times + tail.size());
  result += head;
  for (std::size_t i = 0; i < times; ++i) result += text;
  result += tail;
  return result;
}

// The instrument line, then 99,999 field lines: the first 1023 of them make
// the table, each further one is reported and dropped.
std::string hundredThousandLines() {
  return repeated("F x a 0 AS b NONE\n", 99'999, "VLF_INSTRUMENT HDR a 0 AS b NONE\n");
}

std::string frameOf1023Ones() { return repeated(",1", 1023, "HDR", "\r\n"); }

std::string lineOf1023Ones() { return repeated(" 1", 1022, "1", "\r\n"); }

const std::vector<std::string> kAllFiles = {"columns.txt", "instrument.def", "log.raw",
                                            "table.txt"};
const std::vector<std::string> kInputsOnly = {"instrument.def", "log.raw"};

// Blanks, both quotes, a '%' conversion that would print or write through a
// format, non-ASCII UTF-8 and a byte that is no UTF-8 at all. Windows allows
// no double quote in a file name.
#if defined(_WIN32)
const std::string kOddName = "a b'%s%n%%\xC3\xA9\xFF";
#else
const std::string kOddName = "a b'\"%s%n%%\xC3\xA9\xFF";
#endif

class HostileInputTest : public ::testing::TestWithParam<HostileCase> {
 protected:
  std::string resolve(const std::string& given, const std::string& usual) const {
    if (given.empty()) return dir.file(usual);
    if (given == "{dir}") return dir.path().string();
    if (given.front() == '/') return given;
    if (given.front() == '?') return dir.file(given.substr(1));
    return dir.file(given);
  }

  std::vector<std::string> filesLeft() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempDir dir;
};

TEST_P(HostileInputTest, ReportsAndKeepsInputs) {
  const HostileCase& c = GetParam();
  const std::string definition = resolve(c.paths.definition, "instrument.def");
  const std::string table = resolve(c.paths.table, "table.txt");
  const std::string raw = resolve(c.paths.raw, "log.raw");
  const std::string output = resolve(c.paths.output, "columns.txt");
  writeFile(definition, c.definition);
  const bool rawIsOwnFile =
      c.paths.raw.empty() || (raw != definition && c.paths.raw != "{dir}" &&
                              c.paths.raw.front() != '/' && c.paths.raw.front() != '?');
  if (rawIsOwnFile) writeFile(raw, c.raw);

  CapturingReporter streams;
  EXPECT_EQ(
      convertRawFile(definition.c_str(), table.c_str(), raw.c_str(), output.c_str(), {}, streams),
      c.status);

  std::string err = c.err;
  for (const auto& [placeholder, path] :
       {std::pair{"{definition}"s, definition}, std::pair{"{table}"s, table},
        std::pair{"{raw}"s, raw}, std::pair{"{output}"s, output},
        std::pair{"{dir}"s, dir.path().string()}}) {
    for (std::size_t at = 0; (at = err.find(placeholder, at)) != std::string::npos;
         at += path.size()) {
      err.replace(at, placeholder.size(), path);
    }
  }
  EXPECT_TRUE(sameBytes(streams.err(), err));
  EXPECT_EQ(streams.out(), "");
  std::vector<std::string> expectedFiles = c.filesAfterwards;
  std::sort(expectedFiles.begin(), expectedFiles.end());
#if defined(_WIN32)
  // std::filesystem spells non-ASCII names in UTF-8 there, the C library's
  // narrow functions that the module uses in the ANSI code page: look for each
  // expected file the module's way.
  EXPECT_EQ(filesLeft().size(), expectedFiles.size());
  for (const std::string& name : expectedFiles) {
    std::FILE* file = std::fopen(dir.file(name).c_str(), "rb");
    EXPECT_NE(file, nullptr) << name;
    if (file != nullptr) std::fclose(file);
  }
#else
  EXPECT_EQ(filesLeft(), expectedFiles);
#endif
  EXPECT_TRUE(sameBytes(readFile(definition), c.definition));
  if (rawIsOwnFile) {
    EXPECT_TRUE(sameBytes(readFile(raw), c.raw));
  }
  if (std::filesystem::is_regular_file(output) && output != definition) {
    EXPECT_TRUE(sameBytes(readFile(output), c.output));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileInputTest,
    ::testing::Values(
        HostileCase{"HundredThousandLineDefinition",
                    hundredThousandLines(),
                    frameOf1023Ones(),
                    {},
                    0,
                    repeated("plenvik: Error: Fields in frame exceed maximum.\n", 100'000 - 1024),
                    kAllFiles,
                    lineOf1023Ones()},
        HostileCase{"LineOfSeveralMegabytes",
                    repeated("x", 3 << 20) + "\n" + kDelimited,
                    kDelimitedRaw,
                    {},
                    0,
                    "",
                    kAllFiles,
                    kDelimitedOutput},
        HostileCase{"VariableSize",
                    kBinary + "X x a V BU b NONE\n",
                    "AB\x00\x01\x02\x03"s,
                    {},
                    1,
                    "Error: Variable field size in binary frame.\n",
                    kInputsOnly},
        HostileCase{"NegativeSize",
                    kBinary + "X x a -4 BU b NONE\n",
                    "AB\x00\x01\x02\x03"s,
                    {},
                    1,
                    "Error: Negative field size in binary frame X.\n",
                    kInputsOnly},
        HostileCase{"SizeBeyond32Bits",
                    kBinary + "X x a 99999999999 BU b NONE\n",
                    "AB\x00\x01"s,
                    {},
                    1,
                    "Error: Binary frame too long at field X.\n",
                    kInputsOnly},
        HostileCase{"TwoLargestSizes",
                    "INSTRUMENT AB a 0 AS b NONE\nX x a 2147483647 BU b NONE\n"
                    "Y x a 2147483647 BU b NONE\n",
                    "AB\x00\x01"s,
                    {},
                    1,
                    "Error: Binary frame too long at field Y.\n",
                    kInputsOnly},
        HostileCase{"EmptyHeaderDelimited",
                    "VLF_INSTRUMENT  a 0 AS b NONE\nT x a 0 AS b NONE\n",
                    ",1\r\nHDR,2\r\n",
                    {},
                    0,
                    "",
                    kAllFiles},
        HostileCase{"EmptyHeaderBinary",
                    "INSTRUMENT  a 2 AS b NONE\nV x a 2 BU b NONE\n",
                    "AB\x00\x01xx"s,
                    {},
                    0,
                    "",
                    kAllFiles},
        HostileCase{"EmptyLogDelimited", kDelimited, "", {}, 0, "", kAllFiles},
        HostileCase{"EmptyLogBinary", kBinary, "", {}, 0, "", kAllFiles},
        HostileCase{"OneByteLogDelimited", kDelimited, "H", {}, 0, "", kAllFiles},
        HostileCase{"OneByteLogBinary", kBinary, "A", {}, 0, "", kAllFiles},
        HostileCase{"NullDeviceAsLog",
                    kDelimited,
                    "",
                    {.raw = "/dev/null"},
                    0,
                    "",
                    {"columns.txt", "instrument.def", "table.txt"}},
        HostileCase{"DirectoryAsOutput",
                    kDelimited,
                    kDelimitedRaw,
                    {.output = "{dir}"},
                    1,
                    "plenvik: Error: Cannot open '{dir}' for writing.\n",
                    kInputsOnly},
        HostileCase{"DirectoryAsTable",
                    kDelimited,
                    kDelimitedRaw,
                    {.table = "{dir}"},
                    1,
                    "plenvik: Error: Cannot open '{dir}' for writing.\n",
                    {"columns.txt", "instrument.def", "log.raw"},
                    kDelimitedOutput},
        HostileCase{"OddPathsConvert",
                    kDelimited,
                    kDelimitedRaw,
                    {kOddName + ".def", kOddName + ".tab", kOddName + ".raw", kOddName + ".col"},
                    0,
                    "",
                    {kOddName + ".col", kOddName + ".def", kOddName + ".raw", kOddName + ".tab"},
                    kDelimitedOutput},
        HostileCase{"OddPathInMessage",
                    "SENSOR HDR a 0 AS b NONE\n",
                    kDelimitedRaw,
                    {.definition = kOddName + ".def"},
                    1,
                    "plenvik: Error: Unknown Instrument specified in {definition}.\n",
                    {kOddName + ".def", "log.raw"}},
        HostileCase{"OddPathMissing",
                    kDelimited,
                    kDelimitedRaw,
                    {.raw = "?" + kOddName + ".raw"},
                    1,
                    "plenvik: Error: Cannot open '{raw}' for reading.\n",
                    {"instrument.def"}},
        HostileCase{"FourIdenticalPaths",
                    kDelimited,
                    "",
                    {"instrument.def", "instrument.def", "instrument.def", "instrument.def"},
                    1,
                    "plenvik: Error: '{output}' is an input file; it would be overwritten.\n",
                    {"instrument.def"}}),
    testing::CaseLabel());

}  // namespace
}  // namespace plenvik
