// The --stats summary of one conversion.
#pragma once

#include <string>
#include <string_view>

#include "plenvik/conversion_stats.h"

namespace plenvik::cli {

// The summary text: what the converter counted, the log's path and the time
// the conversion took. Lines that do not apply to the instrument are left out.
std::string formatSummary(const ConversionStats& stats, std::string_view rawPath, double seconds);

}  // namespace plenvik::cli
