/*
 * Builds the summary as one string: a title with the path, the instrument, the counts that apply
 * to it, then the time. The counts come from the table countFields() returns, whose member
 * pointers pick the values out of the stats, so their order is the table's.
 */
#include "summary.h"

#include <cstdio>

namespace plenvik::cli {

namespace {

// Labels padded to one column; the value, however long, follows in full.
void addLine(std::string& text, std::string_view label, std::string_view value) {
  constexpr std::size_t kLabelWidth = 31;
  text += "  ";
  text += label;
  // The sizes are unsigned, so without this test a longer label would wrap the subtraction to a
  // huge count. "time:" has 5 characters and gets 26 blanks.
  if (label.size() < kLabelWidth) text.append(kLabelWidth - label.size(), ' ');
  text += ' ';
  text += value;
  text += '\n';
}

std::string count(std::uint64_t value) { return std::to_string(value); }

// "%.3f s", sized to the text: a duration of any size prints whole.
std::string secondsText(double seconds) {
  const int length = std::snprintf(nullptr, 0, "%.3f s", seconds);
  if (length <= 0) return "? s";
  // snprintf's length leaves out the terminating null; the extra byte makes room for it and
  // pop_back() drops it again.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.3f s", seconds);
  text.pop_back();
  return text;
}

}  // namespace

std::string formatSummary(const ConversionStats& stats, std::string_view rawPath, double seconds) {
  std::string text = "plenvik: summary for '" + std::string(rawPath) + "'\n";
  switch (stats.instrument) {
    case InstrumentKind::kDelimited:
      addLine(text, "instrument:", "delimited text");
      break;
    case InstrumentKind::kBinary:
      addLine(text, "instrument:", "binary");
      break;
    case InstrumentKind::kUnknown:
      addLine(text, "instrument:", "not recognised");
      break;
  }
  for (const CountField& field : countFields()) {
    if (field.label.empty() || !field.tellsOf(stats.instrument)) continue;
    std::string value = count(stats.*field.value);
    // Only this count gets a breakdown: {4: 2, 1030: 1} with 5 expected adds "(expected 5 fields;
    // seen 4 in 2, 1030 in 1)".
    if (field.value == &ConversionStats::framesWithWrongFieldCount &&
        !stats.wrongFieldCountsSeen.empty()) {
      value += " (expected " + count(stats.fieldsExpected) + " fields; seen";
      const char* separator = " ";
      for (const auto& [fields, frames] : stats.wrongFieldCountsSeen) {
        value += separator + std::to_string(fields) + " in " + count(frames);
        separator = ", ";
      }
      value += ")";
    }
    addLine(text, field.label, value);
  }
  addLine(text, "time:", secondsText(seconds));
  return text;
}

}  // namespace plenvik::cli
