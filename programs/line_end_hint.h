// A word for the user when a delimited log gave no line because its frames
// lack the CR LF that ends a frame: most often the log's lines end in LF alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "plenvik/conversion_stats.h"

namespace plenvik::cli {

// How much of the log's start lineEndHint wants to see.
inline constexpr std::size_t kLineEndHintWindow = 64 * 1024;

// Whether a conversion's counts fit logs whose lines end in LF alone: a
// delimited instrument whose headers were found, none with CR LF after it.
bool mayNeedLineEndHint(const ConversionStats& stats);

// The hint, one line ended by a line feed, when mayNeedLineEndHint holds and
// `logStart` (the log's first bytes) holds a line feed; nothing otherwise.
std::optional<std::string> lineEndHint(const ConversionStats& stats, std::string_view logStart,
                                       std::string_view rawPath);

}  // namespace plenvik::cli
