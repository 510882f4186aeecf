#include "plenvik/overwrite_guard.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "plenvik/file_handle.h"
#include "plenvik/platform.h"
#include "plenvik/reporter.h"
#include "sinks/typed_file_marks.h"

namespace plenvik {

namespace {

constexpr std::size_t kMaxTokenBytes = 15;
constexpr std::size_t kTokensPerRecord = 7;
constexpr std::string_view kFieldKinds[] = {"NONE", "COUNT", "OPTIC2"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
  }
  return true;
}

// The lines of `head` that it holds whole, ended by `end`, and in `cut` what
// follows the last end; false when nothing follows in a whole file (which
// ends with a line end) or the start holds neither a line nor a cut one.
bool wholeLines(std::string_view head, bool whole, std::string_view end,
                std::vector<std::string_view>& lines, std::string_view& cut) {
  std::size_t at = 0;
  for (std::size_t found; (found = head.find(end, at)) != std::string_view::npos;
       at = found + end.size()) {
    lines.push_back(head.substr(at, found - at));
  }
  cut = head.substr(at);
  if (whole) return !lines.empty() && cut.empty();
  return !lines.empty() || !cut.empty();
}

bool isFieldTableLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const auto tabs = static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t'));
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
  return beginsWithNumber(token) &&
         token.find_first_of(std::string_view("\t,\0", 3)) == std::string_view::npos;
}

bool isColumnLine(std::string_view line) {
  // A binary frame's line ends in a blank.
  if (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  if (line.empty()) return true;
  for (std::size_t at = 0;;) {
    const std::size_t blank = line.find(' ', at);
    if (!isColumnToken(line.substr(at, blank - at))) return false;
    if (blank == std::string_view::npos) return true;
    at = blank + 1;
  }
}

// Whether `token` can be the start of a column text that was cut: a text of
// its own, or a start of one ("-", "+.", "in", "Na").
bool beginsColumnToken(std::string_view token) {
  if (token.find_first_of(std::string_view("\t,\0", 3)) != std::string_view::npos) return false;
  if (beginsWithNumber(token)) return true;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) token.remove_prefix(1);
  const auto beginsWord = [token](std::string_view word) {
    return token.size() < word.size() && startsWithNoCase(token, word.substr(0, token.size()));
  };
  return token.empty() || token == "." || beginsWord("inf") || beginsWord("nan");
}

// Whether `cut`, the end of a file's start, can begin a column line of any
// length: whole texts separated by single blanks, the last one maybe cut,
// and maybe the CR of the line's end.
bool beginsColumnLine(std::string_view cut) {
  if (!cut.empty() && cut.back() == '\r') {
    cut.remove_suffix(1);
    return isColumnLine(cut);
  }
  const std::size_t lastBlank = cut.rfind(' ');
  if (lastBlank == std::string_view::npos) return beginsColumnToken(cut);
  return isColumnLine(cut.substr(0, lastBlank)) && !cut.substr(0, lastBlank).ends_with(' ') &&
         beginsColumnToken(cut.substr(lastBlank + 1));
}

}  // namespace

bool isFieldTableText(std::string_view head, bool whole) {
  // A table's lines are short: a start of 64 KiB holds many whole ones.
  std::vector<std::string_view> lines;
  std::string_view cut;
  return wholeLines(head, whole, "\n", lines, cut) && !lines.empty() &&
         std::all_of(lines.begin(), lines.end(), isFieldTableLine);
}

bool isColumnText(std::string_view head, bool whole) {
  std::vector<std::string_view> lines;
  std::string_view cut;
  return wholeLines(head, whole, "\r\n", lines, cut) &&
         std::all_of(lines.begin(), lines.end(), isColumnLine) && (whole || beginsColumnLine(cut));
}

namespace {

// Whether the end of a long file, `tail`, can end a column file: its last
// line ends in CR LF and it holds no byte that a column file never has.
bool endsColumnText(std::string_view tail) {
  return tail.ends_with("\r\n") &&
         tail.find_first_of(std::string_view("\t,\0", 3)) == std::string_view::npos;
}

std::string readSpan(std::FILE* file, std::uint64_t size) {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  return bytes;
}

}  // namespace

bool mayOverwrite(const char* path, OutputSlot slot) {
  if (isBlockDevice(path)) return false;
  const std::optional<std::uint64_t> size = sizeOfFile(path);
  if (!size || *size == 0) return true;
  FileHandle file(std::fopen(path, "rb"));
  if (!file) return true;
  const std::string head = readSpan(file.get(), std::min<std::uint64_t>(*size, kBytesToJudge));
  const bool whole = *size <= kBytesToJudge && head.size() == *size;
  if (slot == OutputSlot::kTable) return isFieldTableText(head, whole);
  // A column file's lines may be longer than its start: its end must fit
  // too, as must a netCDF file's.
  std::string tail;
  if (!whole) {
    const std::uint64_t tailSize = std::min<std::uint64_t>(*size - head.size(), kBytesToJudge);
    if (std::fseek(file.get(), -static_cast<long>(tailSize), SEEK_END) != 0) return false;
    tail = readSpan(file.get(), tailSize);
  }
  const std::string_view end = whole ? std::string_view(head) : std::string_view(tail);
  if (isMatFileOfPlenvik(head) || isNetcdfFileOfPlenvik(head, end, *size)) return true;
  return isColumnText(head, whole) && (whole || endsColumnText(end));
}

std::string refusalMessage(const OutputRefusal& refusal, std::string_view override) {
  const char* const argument = refusal.slot == OutputSlot::kTable ? "TABLE" : "OUTPUT";
  std::string text = std::string(programName) + ": Error: " + argument + " '" + refusal.path + "' ";
  if (refusal.reason == OutputRefusal::Reason::kBlockDevice) {
    text += "is a block device";
  } else if (refusal.slot == OutputSlot::kTable) {
    text += "holds no field table";
  } else {
    text += "holds neither a column file, nor a MAT-file, nor a netCDF file of plenvik's";
  }
  text += ", and is left as it is. The paths go DEFINITION TABLE RAW OUTPUT";
  if (!override.empty()) {
    text += "; " + std::string(override) +
            (refusal.reason == OutputRefusal::Reason::kBlockDevice ? " writes to it"
                                                                   : " overwrites it");
  }
  return text + ".\n";
}

std::optional<OutputRefusal> refusalOfOutputs(const char* definitionPath, const char* tablePath,
                                              const char* rawPath, const char* outputPath) {
  const auto definition = identityOfPath(definitionPath);
  const auto raw = identityOfPath(rawPath);
  for (const auto& [slot, path] :
       {std::pair{OutputSlot::kTable, tablePath}, std::pair{OutputSlot::kOutput, outputPath}}) {
    const auto file = identityOfPath(path);
    const bool isInput = file && (file == definition || file == raw);
    if (isInput || mayOverwrite(path, slot)) continue;
    const auto reason = isBlockDevice(path) ? OutputRefusal::Reason::kBlockDevice
                                            : OutputRefusal::Reason::kNotPlenviks;
    return OutputRefusal{slot, reason, path};
  }
  return std::nullopt;
}

}  // namespace plenvik
