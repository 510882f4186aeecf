#include "definition_reader.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "binary_layout.h"
#include "reporter.h"

namespace plenvik {

namespace {

// A line longer than this is handled as several lines, as a fixed line
// buffer read with fgets would split it.
constexpr std::size_t kMaxPieceLength = 1021;
constexpr std::size_t kMinLineLength = 14;
constexpr int kTokenCount = 7;

struct LinePiece {
  std::array<char, kMaxPieceLength + 1> bytes{};
  std::size_t length = 0;  // bytes read, embedded NULs included
  bool endsLine = false;   // the piece ended with a line feed
};

// Reads the next piece the way fgets does: up to and including a line feed,
// or kMaxPieceLength characters, or to the end of the stream.
bool readPiece(std::FILE* stream, LinePiece& piece) {
  piece.length = 0;
  piece.endsLine = false;
  while (piece.length < kMaxPieceLength) {
    const int character = std::fgetc(stream);
    if (character == EOF) break;
    piece.bytes[piece.length++] = static_cast<char>(character);
    if (character == '\n') {
      piece.endsLine = true;
      break;
    }
  }
  return piece.length > 0;
}

bool isFieldKind(std::string_view token) {
  return token == "NONE" || token == "COUNT" || token == "OPTIC2";
}

bool isRateLine(std::string_view firstToken) {
  return firstToken == "RATE" || firstToken == "DATARATE";
}

// Splits at the first six blanks; token 7 is the rest of the line. Returns
// nothing when the line has fewer than six blanks.
std::optional<std::array<std::string_view, kTokenCount>> splitTokens(std::string_view line) {
  std::array<std::string_view, kTokenCount> tokens;
  for (int index = 0; index < kTokenCount - 1; ++index) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    tokens[index] = line.substr(0, blank);
    line.remove_prefix(blank + 1);
  }
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
    line.remove_suffix(1);
  }
  tokens[kTokenCount - 1] = line;
  return tokens;
}

// Copies at most 15 characters of `token`.
void copyToken(std::string_view token, TokenText& member) {
  member.fill('\0');
  token = token.substr(0, kTokenCapacity - 1);
  std::copy(token.begin(), token.end(), member.begin());
}

// A size token cut to 15 characters may give another size ("0000000000000004"
// would give 0); it then holds the decimal of the whole token's size, which
// fits, as sizes are 32-bit. A variable size ("V...") stays marked as one.
void copySizeToken(std::string_view token, TokenText& member) {
  copyToken(token, member);
  if (token.size() < kTokenCapacity || token.front() == 'V') return;
  const std::int32_t size = readSizeToken(token);
  if (readSizeToken(textOf(member)) == size) return;
  member.fill('\0');
  std::snprintf(member.data(), member.size(), "%" PRId32, size);
}

}  // namespace

void readDefinitionFile(std::FILE* definition, FieldTable& table, char commentCharacter,
                        Reporter& reporter) {
  table.count = 0;
  LinePiece piece;
  std::int64_t lineNumber = 1;
  while (readPiece(definition, piece)) {
    const std::int64_t pieceLine = lineNumber;
    if (piece.endsLine) ++lineNumber;

    // The line is a C string: an embedded NUL ends it.
    const char* const begin = piece.bytes.data();
    std::string_view line(
        begin, static_cast<std::size_t>(std::find(begin, begin + piece.length, '\0') - begin));
    if (const std::size_t comment = line.find(commentCharacter);
        comment != std::string_view::npos) {
      line = line.substr(0, comment);
    }
    if (line.size() < kMinLineLength) continue;

    const auto tokens = splitTokens(line);
    if (!tokens || !isFieldKind((*tokens)[6]) || isRateLine((*tokens)[0])) {
      continue;
    }
    // A token of more than 15 characters is cut to 15, so that the line keeps
    // its place: refusing it would move every later field of a binary frame.
    // Two tokens are not merely cut: a size, which is kept as the decimal of
    // the size that the whole token gives, and the instrument's header text,
    // which no cut keeps (the log would be searched for a part of it), so
    // that line is refused and the conversion finds no instrument.
    const bool tokenTooLong =
        std::any_of(tokens->begin(), tokens->end(),
                    [](std::string_view token) { return token.size() >= kTokenCapacity; });
    if (tokenTooLong) {
      reportError(reporter,
                  "%s: Error: Token longer than 15 characters in definition "
                  "line %" PRId64 ".\n",
                  programName, pieceLine);
      if (table.count == 0 && (*tokens)[1].size() >= kTokenCapacity) continue;
    }
    if (table.count == kMaxFieldRecords) {
      reportError(reporter, "%s: Error: Fields in frame exceed maximum.\n", programName);
      continue;
    }
    FieldDef& record = table.records[table.count++];
    record = FieldDef{};
    copyToken((*tokens)[0], record.name);
    copyToken((*tokens)[1], record.ident);
    copyToken((*tokens)[2], record.aux1);
    copySizeToken((*tokens)[3], record.sizeText);
    copyToken((*tokens)[4], record.encoding);
    copyToken((*tokens)[5], record.aux2);
    copyToken((*tokens)[6], record.kind);
  }
}

}  // namespace plenvik
