#include "plenvik/definition_reader.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "plenvik/binary_layout.h"
#include "plenvik/definition_lines.h"
#include "plenvik/reporter.h"

namespace plenvik {

namespace {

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
  DefinitionStreamBytes bytes(definition);
  forEachDefinitionLine(
      bytes, commentCharacter, [&](std::int64_t lineNumber, std::string_view line, std::size_t) {
        const auto tokens = recordTokens(line);
        if (!tokens) return;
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
                      programName, lineNumber);
          if (table.count == 0 && (*tokens)[1].size() >= kTokenCapacity) return;
        }
        if (table.count == kMaxFieldRecords) {
          reportError(reporter, "%s: Error: Fields in frame exceed maximum.\n", programName);
          return;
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
      });
}

}  // namespace plenvik
