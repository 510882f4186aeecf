// A word for the user when a delimited log gave no line because its frames
// lack the CR LF that ends a frame: most often the log's lines end in LF alone.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "plenvik/conversion_stats.h"
#include "plenvik/reporter.h"

namespace plenvik {

// How much of the log's start lineEndHint wants to see.
inline constexpr std::size_t kLineEndHintWindow = 64 * 1024;

// Whether a conversion's counts fit logs whose lines end in LF alone: a
// delimited instrument whose headers were found, none with CR LF after it.
bool mayNeedLineEndHint(const ConversionStats& stats);

// The hint's text (a Warning's, kind kLineEnd: no prefix, no remedy, no line
// end) when mayNeedLineEndHint holds and `logStart` (the log's first bytes)
// holds a line feed; nothing otherwise.
std::optional<std::string> lineEndHint(const ConversionStats& stats, std::string_view logStart,
                                       std::string_view rawPath);

// After a conversion with CR LF line ends: reports the hint to `reporter`
// when it applies, reading the start of `raw` again, which only a regular
// file allows (a pipe's bytes are gone). Moves the stream's position.
void reportLineEndHint(const ConversionStats& stats, std::FILE* raw, std::string_view rawPath,
                       Reporter& reporter);

}  // namespace plenvik
