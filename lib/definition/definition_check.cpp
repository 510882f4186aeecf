#include "definition_check.h"

#include <algorithm>
#include <array>
#include <optional>

#include "plenvik/binary_layout.h"
#include "plenvik/definition_lines.h"
#include "plenvik/field_table.h"
#include "plenvik/platform.h"

namespace plenvik {

namespace {

std::string_view withoutLineEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

// `text` in quotes, control characters written as escapes so that the
// warning stays one line on a terminal.
std::string quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown = "'";
  for (const char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    if (character == '\t') {
      shown += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xf];
    } else {
      shown += character;
    }
  }
  return shown + "'";
}

std::size_t countOf(std::string_view text, char character) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), character));
}

// The type letters that a binary field is decoded with (at a size that fits).
bool isTypeLetter(char letter) {
  return letter == 'S' || letter == 'U' || letter == 'F' || letter == 'D';
}

class Checker {
 public:
  explicit Checker(char delimiter) : delimiter_(delimiter) {}

  // One line as the reader takes it, starting on line `lineNumber`; a zero
  // byte at `zeroByteAt` cut it there.
  void checkLine(std::string_view line, std::int64_t lineNumber, std::size_t zeroByteAt) {
    if (zeroByteAt != std::string_view::npos) checkZeroByte(line, lineNumber, zeroByteAt);
    if (const auto tokens = recordTokens(line)) {
      // The reader drops records beyond its capacity and says so itself.
      if (records_ < kMaxFieldRecords) checkRecord(*tokens, lineNumber);
      ++records_;
    } else {
      checkPassedOver(line, lineNumber);
    }
  }

  DefinitionCheck result() && { return std::move(check_); }

 private:
  enum class Instrument { kNotYet, kDelimited, kBinary, kOther };

  void warn(std::int64_t lineNumber, std::string text) {
    if (check_.warnings.size() < kMaxDefinitionWarnings) {
      check_.warnings.push_back({lineNumber, std::move(text)});
    } else {
      ++check_.warningsLeftOut;
    }
  }

  // A zero byte ends the line for the reader, as for any C string: what
  // follows it is lost, and with it mostly the kind.
  void checkZeroByte(std::string_view line, std::int64_t lineNumber, std::size_t zeroByteAt) {
    std::string warning = "line holds a zero byte (NUL) at column " +
                          std::to_string(zeroByteAt + 1) + ", and the line is read only up to it";
    if (recordTokens(line)) {
      warning += "; its last token is what stands before it";
    } else {
      warning += ", so it is passed over";
      if (instrument_ == Instrument::kBinary) {
        warning += "; the binary frame's later fields are read from the wrong bytes";
      } else if (instrument_ == Instrument::kDelimited) {
        warning += "; every frame then has one field more than the definition lists";
      }
    }
    warn(lineNumber, std::move(warning));
  }

  // A line that ends in a field kind was most likely meant as a field.
  void checkPassedOver(std::string_view line, std::int64_t lineNumber) {
    const std::string_view text = withoutLineEnd(line);
    // A blank after the kind, as before a trailing comment, is a mistake of
    // the same kind as a missing token.
    const std::string_view words = text.substr(0, text.find_last_not_of(" \t") + 1);
    const std::size_t lastSeparator = words.find_last_of(" \t");
    const std::string_view lastWord =
        lastSeparator == std::string_view::npos ? words : words.substr(lastSeparator + 1);
    if (!isFieldKind(lastWord) || isRateLine(text.substr(0, text.find(' ')))) return;

    const std::size_t tokens = countOf(text, ' ') + 1;
    std::string why;
    if (tokens < kDefinitionTokenCount) {
      why = "has only " + std::to_string(tokens) + " of the 7 blank-separated tokens";
    } else if (tokens > kDefinitionTokenCount) {
      why = "has " + std::to_string(tokens) + " blank-separated tokens, not 7";
    } else if (line.size() < kMinDefinitionLineLength) {
      why = "is shorter than 14 characters";
    } else {
      why = "has a seventh token, " + quoted(text.substr(text.rfind(' ') + 1)) +
            ", that is more than the kind";
    }
    if (words.size() < text.size()) {
      why += " (nothing may follow the kind, not even a blank or a tab)";
    } else if (text.find('\t') != std::string_view::npos) {
      why += " (tabs do not separate tokens)";
    } else if (text.find("  ") != std::string_view::npos) {
      why += " (two blanks in a row make an empty token)";
    } else if (text.starts_with(' ')) {
      why += " (a blank at its start makes an empty first token)";
    }
    std::string warning = "line ends in the field kind " + std::string(lastWord) + " but " + why +
                          ", so it is passed over";
    if (instrument_ == Instrument::kBinary) {
      warning += "; the binary frame's later fields are read from the wrong bytes";
    } else if (instrument_ == Instrument::kDelimited) {
      warning += "; every frame then has one field more than the definition lists";
    }
    warn(lineNumber, std::move(warning));
  }

  void checkRecord(const DefinitionTokens& tokens, std::int64_t lineNumber) {
    const std::string_view name = tokens[0];
    const std::string_view ident = tokens[1];
    if (instrument_ == Instrument::kNotYet) {
      instrument_ = name == "VLF_INSTRUMENT" ? Instrument::kDelimited
                    : name == "INSTRUMENT"   ? Instrument::kBinary
                                             : Instrument::kOther;
      if (instrument_ == Instrument::kDelimited) checkDelimitedHeader(ident, lineNumber);
      if (instrument_ != Instrument::kOther && ident.empty()) {
        warn(lineNumber, "the frame header text is empty, so no frame is found");
      }
      return;
    }
    if (instrument_ == Instrument::kBinary) checkBinaryField(tokens, lineNumber);
  }

  void checkDelimitedHeader(std::string_view header, std::int64_t lineNumber) {
    if (const std::size_t delimiters = countOf(header, delimiter_); delimiters > 0) {
      warn(lineNumber, "the frame header text " + quoted(header) + " holds the delimiter " +
                           quoted(std::string_view(&delimiter_, 1)) + ", so every frame has " +
                           std::to_string(delimiters) + " field" + (delimiters == 1 ? "" : "s") +
                           " more than the definition lists and none converts");
    }
    if (header.find_first_of(" \t") != std::string_view::npos) {
      warn(lineNumber, "the frame header text " + quoted(header) +
                           " holds a blank or a tab, and frames with either are passed over, "
                           "so none converts");
    }
  }

  // A field whose encoding begins with "B" or "L" but names no type to
  // decode, by its letter or by its size (a 2-byte LF, a 3-byte BU). A text
  // encoding, a variable size or a negative one is refused by the conversion
  // itself; the header and the checksum hold no value. Only the first two
  // characters are read, as the conversion reads them.
  void checkBinaryField(const DefinitionTokens& tokens, std::int64_t lineNumber) {
    const std::string_view name = tokens[0];
    const std::string_view sizeText = tokens[3];
    const std::string_view encoding = tokens[4];
    if (name == "INSTRUMENT" || (name == "CHECK" && tokens[1] == "SUM")) return;
    if (!(encoding.starts_with('B') || encoding.starts_with('L')) || sizeText.starts_with('V')) {
      return;
    }
    const std::int32_t size = readSizeToken(sizeText);
    if (size < 0) return;
    const char order = encoding[0];
    if (encoding.size() < 2 || !isTypeLetter(encoding[1])) {
      const std::string letters =
          std::string{order} + "S, " + order + "U, " + order + "F or " + order + "D";
      warn(lineNumber, "field " + quoted(name) + " has the encoding " + quoted(encoding) +
                           ", not " + letters + ", so its values read as 0.0");
      return;
    }
    if (valueTypeOf(encoding, size) != kNotDecoded) return;
    const std::string_view sizes = encoding[1] == 'F'   ? "4"
                                   : encoding[1] == 'D' ? "8"
                                                        : "1, 2, 4 or 8";
    warn(lineNumber, "field " + quoted(name) + " has the encoding " + quoted(encoding) + " but " +
                         std::to_string(size) + " byte" + (size == 1 ? "" : "s") + ", not " +
                         std::string(sizes) + ", so its values read as 0.0");
  }

  char delimiter_;
  Instrument instrument_ = Instrument::kNotYet;
  std::int32_t records_ = 0;
  DefinitionCheck check_;
};

// Feeds a checker the lines that `nextByte` (a byte, or EOF at the end, or
// whole pieces) gives, cut as the reader cuts them.
template <typename NextByte>
DefinitionCheck checkLines(NextByte&& nextByte, char commentCharacter, char delimiter) {
  Checker checker(delimiter);
  forEachDefinitionLine(
      nextByte, commentCharacter,
      [&](std::int64_t lineNumber, std::string_view line, std::size_t zeroByteAt) {
        checker.checkLine(line, lineNumber, zeroByteAt);
      });
  return std::move(checker).result();
}

}  // namespace

DefinitionCheck checkDefinitionText(std::string_view text, char commentCharacter, char delimiter) {
  std::size_t position = 0;
  return checkLines(
      [&]() { return position < text.size() ? static_cast<unsigned char>(text[position++]) : EOF; },
      commentCharacter, delimiter);
}

DefinitionCheck checkDefinitionStream(std::FILE* definition, char commentCharacter,
                                      char delimiter) {
  DefinitionStreamBytes bytes(definition);
  return checkLines(bytes, commentCharacter, delimiter);
}

void reportDefinitionWarnings(std::FILE* definition, std::string_view path, char commentCharacter,
                              char delimiter, Reporter& reporter) {
  if (!bytesLeftInFile(definition)) return;
  std::fpos_t start;
  if (std::fgetpos(definition, &start) != 0) return;
  const DefinitionCheck check = checkDefinitionStream(definition, commentCharacter, delimiter);
  std::clearerr(definition);
  if (std::fsetpos(definition, &start) != 0) return;
  for (const DefinitionWarning& found : check.warnings) {
    reporter.warning({WarningKind::kDefinition, path, found.line, found.text});
  }
  if (check.warningsLeftOut > 0) {
    const std::string text = std::to_string(check.warningsLeftOut) + " more warnings left out";
    reporter.warning({WarningKind::kDefinition, path, 0, text});
  }
}

}  // namespace plenvik
