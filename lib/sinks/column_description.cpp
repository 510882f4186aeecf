/*
 * Turns column and conversion data into the forms an array file takes: variable names, an
 * instrument word, counts as doubles and a column-major character matrix. The functions keep no
 * state.
 */
#include "plenvik/column_description.h"

#include <algorithm>

#include "definition/column_names.h"

namespace plenvik {

std::vector<std::string> columnVariableNames(const ColumnSet& columns) {
  std::vector<std::string> names;
  names.reserve(columns.columns.size());
  for (const Column& column : columns.columns) names.push_back(column.name);
  // The description and the verdicts have names of their own, so these go along with the columns'
  // names as taken.
  const std::string_view reserved[] = {kDescriptionName, kVerdictsName};
  return matlabNames(names, reserved);
}

std::string_view instrumentName(InstrumentKind kind) {
  switch (kind) {
    case InstrumentKind::kBinary:
      return "binary";
    case InstrumentKind::kDelimited:
      return "delimited";
    case InstrumentKind::kUnknown:
      break;
  }
  return "unknown";
}

std::vector<std::pair<const char*, double>> descriptionCounts(const ConversionStats& stats) {
  // A double holds whole numbers exactly up to 2^53; a larger count is rounded.
  const auto count = [](std::uint64_t value) { return static_cast<double>(value); };
  return {
      {"frames_converted", count(stats.framesConverted)},
      {"headers_without_terminator", count(stats.headersWithoutTerminator)},
      {"frames_with_blank_or_tab", count(stats.framesWithBlankOrTab)},
      {"frames_with_wrong_field_count", count(stats.framesWithWrongFieldCount)},
      {"fields_expected", static_cast<double>(stats.fieldsExpected)},
      {"headers_too_close_to_end", count(stats.headersTooCloseToEnd)},
      {"checksum_mismatches", count(stats.checksumMismatches)},
      {"bytes_read", count(stats.bytesRead)},
  };
}

// No texts, or only empty ones, give width 0 and an empty matrix.
std::string charMatrix(const std::vector<std::string>& texts, std::size_t& width) {
  width = 0;
  for (const std::string& text : texts) width = std::max(width, text.size());
  std::string matrix(texts.size() * width, ' ');
  for (std::size_t row = 0; row < texts.size(); ++row) {
    for (std::size_t column = 0; column < texts[row].size(); ++column) {
      // Texts "ab" and "c" give width 2 and "acb ": 'b' lands at 1 * 2 + 0 = 2, and the blank at 3
      // pads the second row.
      matrix[column * texts.size() + row] = texts[row][column];
    }
  }
  return matrix;
}

}  // namespace plenvik
