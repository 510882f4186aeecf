#include "summary.h"

#include <cinttypes>
#include <cstdio>

namespace plenvik::cli {

namespace {

void addLine(std::string& text, const char* label, const std::string& value) {
  char line[128];
  std::snprintf(line, sizeof line, "  %-31s %s\n", label, value.c_str());
  text += line;
}

std::string count(std::uint64_t value) { return std::to_string(value); }

}  // namespace

std::string formatSummary(const ConversionStats& stats, std::string_view rawPath, double seconds) {
  std::string text = "plenvik: summary for '" + std::string(rawPath) + "'\n";
  switch (stats.instrument) {
    case InstrumentKind::kDelimited: {
      addLine(text, "instrument:", "delimited text");
      addLine(text, "frames converted:", count(stats.framesConverted));
      addLine(text, "header without terminator:", count(stats.headersWithoutTerminator));
      addLine(text, "frames with a blank or tab:", count(stats.framesWithBlankOrTab));
      std::string wrong = count(stats.framesWithWrongFieldCount);
      if (!stats.wrongFieldCountsSeen.empty()) {
        wrong += " (expected " + std::to_string(stats.fieldsExpected) + " fields; seen";
        const char* separator = " ";
        for (const auto& [fields, frames] : stats.wrongFieldCountsSeen) {
          wrong += separator + std::to_string(fields) + " in " + count(frames);
          separator = ", ";
        }
        wrong += ")";
      }
      addLine(text, "frames with wrong field count:", wrong);
      break;
    }
    case InstrumentKind::kBinary:
      addLine(text, "instrument:", "binary");
      addLine(text, "frames converted:", count(stats.framesConverted));
      addLine(text, "headers too close to the end:", count(stats.headersTooCloseToEnd));
      addLine(text, "checksum mismatches:", count(stats.checksumMismatches));
      break;
    case InstrumentKind::kUnknown:
      addLine(text, "instrument:", "not recognised");
      break;
  }
  addLine(text, "bytes read:", count(stats.bytesRead));
  addLine(text, "bytes written:", count(stats.bytesWritten));
  char time[32];
  std::snprintf(time, sizeof time, "%.3f s", seconds);
  addLine(text, "time:", time);
  return text;
}

}  // namespace plenvik::cli
