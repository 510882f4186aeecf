// What the outputs without text say about their columns, besides the values:
// the names, units, header and counts that go into the description variable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plenvik/conversion_stats.h"
#include "plenvik/frame_sink.h"

namespace plenvik {

// The description's own variable name and the checksum verdicts' name; no
// column is given either (see matlabNames).
inline constexpr std::string_view kDescriptionName = "plenvik_info";
inline constexpr std::string_view kVerdictsName = "checksum_ok";

// The MATLAB name of each column of `columns`, in order.
std::vector<std::string> columnVariableNames(const ColumnSet& columns);

// "binary", "delimited" or "unknown".
std::string_view instrumentName(InstrumentKind kind);

// The counts that --stats reports, by the description's member names, in a
// fixed order; counts of the other kind of instrument are 0.
std::vector<std::pair<const char*, double>> descriptionCounts(const ConversionStats& stats);

// `texts` as a character matrix of one row per text, padded with blanks to
// the longest, in column-major order (MATLAB's): returns the characters and
// sets `width`.
std::string charMatrix(const std::vector<std::string>& texts, std::size_t& width);

}  // namespace plenvik
