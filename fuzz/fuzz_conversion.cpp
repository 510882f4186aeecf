// A whole conversion through convertRawFile. The input is a definition file
// and a raw log joined by kSeparator (without one, it is all definition and
// the log is empty). Checked: the status, that definition and log are left as
// they were, that the output exists, and that the output has the shape the
// instrument promises: one line per converted frame, each line ended by
// CR LF, with exactly the number of values that the table asks for.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "conversion_stats.h"
#include "convert_raw_file.h"
#include "definition_reader.h"
#include "field_table.h"
#include "file_handle.h"
#include "fuzz_support.h"

namespace {

using plenvik::fuzz::fail;

constexpr std::string_view kSeparator = "\n--raw--\n";
constexpr std::string_view kLineEnd = "\r\n";

// The lines of the output, each without its CR LF. No value text holds
// CR LF (it ends a delimited frame; binary values are numbers), so the first
// CR LF after a line's start is its end.
std::vector<std::string_view> linesOf(std::string_view output) {
  std::vector<std::string_view> lines;
  while (!output.empty()) {
    const std::size_t end = output.find(kLineEnd);
    if (end == std::string_view::npos) fail("the output does not end with CR LF");
    lines.push_back(output.substr(0, end));
    output.remove_prefix(end + kLineEnd.size());
  }
  return lines;
}

void checkDelimitedOutput(std::string_view output, const plenvik::FieldTable& table,
                          const plenvik::ConversionStats& stats) {
  const auto lines = linesOf(output);
  if (lines.size() != stats.framesConverted) fail("delimited: lines and frames differ");
  // A table of the instrument record alone gives empty lines.
  const auto blanksPerLine = static_cast<std::size_t>(std::max(table.count - 2, 0));
  for (const std::string_view line : lines) {
    if (table.count == 1 && !line.empty()) fail("delimited: values for a table without fields");
    if (static_cast<std::size_t>(std::count(line.begin(), line.end(), ' ')) != blanksPerLine) {
      fail("delimited: a line with the wrong number of values");
    }
    if (line.find('\t') != std::string_view::npos || line.find('\0') != std::string_view::npos) {
      fail("delimited: a tab or a zero byte reached the output");
    }
  }
}

void checkBinaryOutput(std::string_view output, const plenvik::FieldTable& table,
                       const plenvik::ConversionStats& stats) {
  const auto lines = linesOf(output);
  if (lines.size() != stats.framesConverted) fail("binary: lines and frames differ");
  const auto isChecksum = [](const plenvik::FieldDef& record) {
    return plenvik::textOf(record.name) == "CHECK" && plenvik::textOf(record.ident) == "SUM";
  };
  const auto values = static_cast<std::size_t>(std::count_if(
      table.records.begin() + 1, table.records.begin() + table.count,
      [&](const plenvik::FieldDef& record) { return !isChecksum(record); }));
  for (const std::string_view line : lines) {
    if (static_cast<std::size_t>(std::count(line.begin(), line.end(), ' ')) != values ||
        (values > 0 && line.back() != ' ')) {
      fail("binary: a line with the wrong number of values");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plenvik::fuzz::silenceModuleStreams();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find(kSeparator);
  const std::string_view definitionBytes = input.substr(0, split);
  const std::string_view rawBytes =
      split == std::string_view::npos ? std::string_view() : input.substr(split + kSeparator.size());

  static const std::string directory = plenvik::fuzz::scratchDirectory();
  static const std::string definitionPath = directory + "/instrument.def";
  static const std::string tablePath = directory + "/table.txt";
  static const std::string rawPath = directory + "/log.raw";
  static const std::string outputPath = directory + "/columns.txt";
  plenvik::fuzz::writeBytes(definitionPath, definitionBytes);
  plenvik::fuzz::writeBytes(rawPath, rawBytes);
  std::remove(tablePath.c_str());
  std::remove(outputPath.c_str());

  plenvik::ConversionStats stats;
  const int status = plenvik::convertRawFile(definitionPath.c_str(), tablePath.c_str(),
                                             rawPath.c_str(), outputPath.c_str(), &stats);

  if (plenvik::fuzz::readBytes(definitionPath) != definitionBytes) fail("the definition changed");
  if (plenvik::fuzz::readBytes(rawPath) != rawBytes) fail("the raw log changed");
  const std::string output = plenvik::fuzz::readBytes(outputPath);
  plenvik::fuzz::readBytes(tablePath);  // must exist

  // What the driver saw: the same table, read the same way.
  static plenvik::FieldTable table;
  plenvik::FileHandle definition(std::fopen(definitionPath.c_str(), "rb"));
  if (!definition) fail("cannot reopen the definition");
  plenvik::readDefinitionFile(definition.get(), table, '#');
  const std::string_view instrument =
      table.count > 0 ? plenvik::textOf(table.records[0].name) : std::string_view();

  if (instrument == "VLF_INSTRUMENT") {
    if (status != 0) fail("delimited: the conversion failed");
    checkDelimitedOutput(output, table, stats);
  } else if (instrument == "INSTRUMENT") {
    if (status != 0 && status != 1) fail("binary: status neither 0 nor 1");
    if (status == 1 && !output.empty()) fail("binary: output from a rejected layout");
    if (status == 0) checkBinaryOutput(output, table, stats);
  } else {
    if (status != 1) fail("an unknown instrument was not refused");
    if (!output.empty()) fail("output for an unknown instrument");
  }
  return 0;
}
