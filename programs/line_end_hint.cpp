#include "line_end_hint.h"

namespace plenvik::cli {

bool mayNeedLineEndHint(const ConversionStats& stats) {
  // Any frame that was converted or passed over had a CR LF after it. The
  // scan stops at the first header without one, so that count is no count of
  // headers.
  return stats.instrument == InstrumentKind::kDelimited && stats.framesConverted == 0 &&
         stats.headersWithoutTerminator > 0 && stats.framesWithBlankOrTab == 0 &&
         stats.framesWithWrongFieldCount == 0;
}

std::optional<std::string> lineEndHint(const ConversionStats& stats, std::string_view logStart,
                                       std::string_view rawPath) {
  if (!mayNeedLineEndHint(stats) || logStart.find('\n') == std::string_view::npos) {
    return std::nullopt;
  }
  std::string hint = "plenvik: no frame converted: no frame header in '";
  hint += rawPath;
  hint +=
      "' has CR LF after it, and the log's lines seem to end in LF alone; "
      "--line-end=lf reads such logs\n";
  return hint;
}

}  // namespace plenvik::cli
