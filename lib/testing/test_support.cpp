/*
 * Gives tests scratch files, byte comparisons and ready-made inputs. A TempDir owns a randomly
 * named directory under the system's temporary path, and file() only builds paths inside it.
 * tableOf runs its lines through that directory: writeFile stores them, then readDefinitionFile
 * parses them from a stdio stream.
 */
#include "testing/test_support.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "plenvik/definition_reader.h"

namespace plenvik::testing {

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  path_ = std::filesystem::temp_directory_path() / ("plenvik-test-" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // The overload taking an error code keeps a failed removal from throwing out of the destructor,
  // which would end the test process.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const {
  return (path_ / std::string(name)).string();
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << stream.rdbuf();
  return bytes.str();
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

::testing::AssertionResult sameBytes(std::string_view actual, std::string_view expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // Stops at the end of the shorter string, so "abc" against "abcd" differs at byte 3.
  const auto mismatch =
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  const auto offset = static_cast<std::size_t>(mismatch.first - actual.begin());
  // Offset 50 shows bytes 30 to 89; below 20 the subtraction would wrap around.
  const std::size_t from = offset < 20 ? 0 : offset - 20;
  return ::testing::AssertionFailure()
         << "sizes " << actual.size() << " and " << expected.size() << " differ first at byte "
         << offset << ": actual \"" << actual.substr(from, 60) << "\", expected \""
         << expected.substr(from, 60) << "\"";
}

std::string withPlatformLineEnds(std::string text) {
#if defined(_WIN32)
  // The insertion moves the line feed to at + 1, so stepping by 2 passes it; a step of 1 would
  // find it again forever.
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) {
    text.insert(at, 1, '\r');  // not "\r": GCC 12 warns (-Wrestrict), falsely
  }
#endif
  return text;
}

std::string patternedBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t at = 0; at < size; ++at) {
    // The cast keeps bits 13 to 20 of the product: byte 0 is 0, byte 1 is 187.
    bytes[at] = static_cast<char>((at * 2654435761U) >> 13);
  }
  return bytes;
}

Description oneBinaryColumn(std::string_view name, ValueClass valueClass, bool checksums,
                            std::string_view unit) {
  Description description;
  description.instrument = InstrumentKind::kBinary;
  description.header = "HD";
  ColumnDescription column;
  column.recordName = std::string(name);
  column.unit = std::string(unit);
  column.valueClass = valueClass;
  description.columns.push_back(column);
  finishColumns(description, checksums);
  return description;
}

FieldTable tableOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const TempDir dir;
  const std::string path = dir.file("definition");
  writeFile(path, text);
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  FieldTable table;
  if (stream == nullptr) return table;
  SilentReporter silent;
  readDefinitionFile(stream, table, '#', silent);
  // Closed before dir's destructor removes the file, since Windows may refuse to delete an open
  // one.
  std::fclose(stream);
  return table;
}

}  // namespace plenvik::testing
