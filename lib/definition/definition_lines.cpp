/*
 * Picks the field lines out of a definition file's lines: recordTokens() checks the length, splits
 * the line at its first six blanks, then tests the seventh and first token. The tokens are views
 * into the caller's line, which must outlive them.
 */
#include "plenvik/definition_lines.h"

namespace plenvik {

bool isFieldKind(std::string_view token) {
  return token == "NONE" || token == "COUNT" || token == "OPTIC2";
}

bool isRateLine(std::string_view firstToken) {
  return firstToken == "RATE" || firstToken == "DATARATE";
}

std::optional<DefinitionTokens> splitDefinitionTokens(std::string_view line) {
  DefinitionTokens tokens;
  // The last token takes all that follows the sixth blank, so "NONE X" stays whole.
  for (std::size_t index = 0; index + 1 < kDefinitionTokenCount; ++index) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    tokens[index] = line.substr(0, blank);
    line.remove_prefix(blank + 1);
  }
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  tokens[kDefinitionTokenCount - 1] = line;
  return tokens;
}

std::optional<DefinitionTokens> recordTokens(std::string_view line) {
  if (line.size() < kMinDefinitionLineLength) return std::nullopt;
  auto tokens = splitDefinitionTokens(line);
  if (!tokens || !isFieldKind((*tokens)[6]) || isRateLine((*tokens)[0])) return std::nullopt;
  return tokens;
}

}  // namespace plenvik
