/*
 * Judges by content whether an existing file may be replaced. refusalOfPaths takes the TABLE and
 * OUTPUT paths in turn, passes over one that leads to an input, and asks mayOverwrite about the
 * other. That function reads at most kBytesToJudge bytes as the head, and a match with one of four
 * formats is enough. The two text checks share wholeLines, which splits the head into finished
 * lines, each of which must then fit the format.
 */
#include "overwrite_guard.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "netcdf_output.h"
#include "plenvik/file_handle.h"
#include "plenvik/platform.h"

namespace plenvik::cli {

namespace {

constexpr std::size_t kMaxTokenBytes = 15;
constexpr std::size_t kTokensPerRecord = 7;
constexpr std::string_view kFieldKinds[] = {"NONE", "COUNT", "OPTIC2"};
constexpr std::string_view kMatHeader = "MATLAB 7.3 MAT-file";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// `prefix` must be in lower case, since only the letters of `text` are folded.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
  }
  return true;
}

// The lines of `head` that it holds whole, ended by `end`; false when a part
// after the last end is more than a cut line can be (the whole file ends
// with a line end).
bool wholeLines(std::string_view head, bool whole, std::string_view end,
                std::vector<std::string_view>& lines) {
  std::size_t at = 0;
  for (std::size_t found; (found = head.find(end, at)) != std::string_view::npos;
       at = found + end.size()) {
    lines.push_back(head.substr(at, found - at));
  }
  // With `whole`, "1 2\r\n3 4" fails: `at` is 5 after the only line end, but the size is 8. As a
  // cut head the same bytes pass, and "3 4" is left unjudged.
  return !lines.empty() && (!whole || at == head.size());
}

bool isFieldTableLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const auto tabs = static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t'));
  // Six tabs are a lower bound, as a text may hold tabs of its own. The longest line has 7 * 15
  // bytes of text and 6 separators, 111 in all.
  if (tabs < kTokensPerRecord - 1 ||
      line.size() > kTokensPerRecord * kMaxTokenBytes + kTokensPerRecord - 1 ||
      line.find('\0') != std::string_view::npos) {
    return false;
  }
  const std::string_view kind = line.substr(line.rfind('\t') + 1);
  return std::find(std::begin(kFieldKinds), std::end(kFieldKinds), kind) != std::end(kFieldKinds);
}

bool beginsWithNumber(std::string_view token) {
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) token.remove_prefix(1);
  if (token.empty()) return false;
  if (isDigit(token[0])) return true;
  if (token[0] == '.') return token.size() > 1 && isDigit(token[1]);
  return startsWithNoCase(token, "inf") || startsWithNoCase(token, "nan");
}

bool isColumnToken(std::string_view token) {
  // The explicit length 3 keeps the zero byte in the set; a plain literal would end before it.
  return beginsWithNumber(token) &&
         token.find_first_of(std::string_view("\t,\0", 3)) == std::string_view::npos;
}

bool isColumnLine(std::string_view line) {
  // A binary frame's line ends in a blank.
  if (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  if (line.empty()) return true;
  for (std::size_t at = 0;;) {
    const std::size_t blank = line.find(' ', at);
    // Two blanks in a row give an empty text, which beginsWithNumber rejects. For the last text
    // `blank` is npos, and substr clips the huge count to the line's end.
    if (!isColumnToken(line.substr(at, blank - at))) return false;
    if (blank == std::string_view::npos) return true;
    at = blank + 1;
  }
}

}  // namespace

bool isFieldTableText(std::string_view head, bool whole) {
  std::vector<std::string_view> lines;
  return wholeLines(head, whole, "\n", lines) &&
         std::all_of(lines.begin(), lines.end(), isFieldTableLine);
}

bool isColumnText(std::string_view head, bool whole) {
  std::vector<std::string_view> lines;
  return wholeLines(head, whole, "\r\n", lines) &&
         std::all_of(lines.begin(), lines.end(), isColumnLine);
}

bool isMatFile(std::string_view head) { return head.starts_with(kMatHeader); }

bool mayOverwrite(const char* path) {
  const std::optional<std::uint64_t> size = sizeOfFile(path);
  if (!size || *size == 0) return true;
  FileHandle file(std::fopen(path, "rb"));
  if (!file) return true;
  std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(*size, kBytesToJudge)), '\0');
  head.resize(std::fread(head.data(), 1, head.size(), file.get()));
  // A file that was read only in part counts as cut, so its last line need not be finished.
  const bool whole = *size <= kBytesToJudge && head.size() == *size;
  return isMatFile(head) || isFieldTableText(head, whole) || isColumnText(head, whole) ||
         isNetcdfFileOfPlenvik(path, head);
}

std::string overwriteRefusal(std::string_view argument, const std::string& path) {
  return "plenvik: Error: " + std::string(argument) + " '" + path +
         "' holds neither a field table, nor a column file, nor a MAT-file, nor a netCDF "
         "file of plenvik's, and is left as it is. The paths go DEFINITION TABLE RAW OUTPUT; "
         "--force overwrites it.\n";
}

// `paths` must hold at least four elements, as indexes up to 3 are used directly.
std::string refusalOfPaths(const std::vector<std::string>& paths) {
  const auto definition = identityOfPath(paths[0].c_str());
  const auto raw = identityOfPath(paths[2].c_str());
  for (const auto& [argument, index] : {std::pair{"TABLE", 1}, std::pair{"OUTPUT", 3}}) {
    const std::string& path = paths[static_cast<std::size_t>(index)];
    const auto file = identityOfPath(path.c_str());
    // Two paths without an identity would compare equal, so `file` is tested first; otherwise a
    // missing file could pass for an input.
    const bool isInput = file && (file == definition || file == raw);
    if (!isInput && !mayOverwrite(path.c_str())) return overwriteRefusal(argument, path);
  }
  return {};
}

}  // namespace plenvik::cli
