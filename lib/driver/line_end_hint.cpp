#include "driver/line_end_hint.h"

#include "plenvik/platform.h"

namespace plenvik {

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
  std::string hint = "no frame converted: no frame header in '";
  hint += rawPath;
  hint += "' has CR LF after it, and the log's lines seem to end in LF alone";
  return hint;
}

void reportLineEndHint(const ConversionStats& stats, std::FILE* raw, std::string_view rawPath,
                       Reporter& reporter) {
  if (!mayNeedLineEndHint(stats) || raw == nullptr) return;
  // Asked before the seek: only a regular file gives its start again.
  if (!bytesLeftInFile(raw)) return;
  std::clearerr(raw);
  if (std::fseek(raw, 0, SEEK_SET) != 0) return;
  std::string start(kLineEndHintWindow, '\0');
  start.resize(std::fread(start.data(), 1, start.size(), raw));
  if (const auto hint = lineEndHint(stats, start, rawPath)) {
    reporter.warning({WarningKind::kLineEnd, rawPath, 0, *hint});
  }
}

}  // namespace plenvik
