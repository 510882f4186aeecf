// A second look at an instrument definition for lines that are read as the
// definition says but most likely not as their writer meant: the conversion
// itself takes them without a word.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "plenvik/reporter.h"

namespace plenvik {

struct DefinitionWarning {
  std::int64_t line = 0;  // 1-based line of the definition file
  std::string text;       // what is suspicious and what it leads to, no line end
};

struct DefinitionCheck {
  std::vector<DefinitionWarning> warnings;  // in line order, at most kMaxDefinitionWarnings
  std::uint64_t warningsLeftOut = 0;        // further warnings that were not kept
};

inline constexpr std::size_t kMaxDefinitionWarnings = 100;

// Reads the definition the way the conversion's reader does (lines in pieces
// of at most 1021 characters, cut at a NUL and at `commentCharacter`, seven
// tokens at the first six blanks) and warns of:
// - a line that ends in a field kind but is passed over for its number of
//   blank-separated tokens (or its length), so that its field is missing;
// - in a binary instrument, a field with a "B" or "L" encoding whose second
//   letter is none of S, U, F and D, or whose size that type does not take
//   (S and U: 1, 2, 4 or 8 bytes; F: 4; D: 8), so that its values read as 0.0;
// - in a delimited instrument, a header text that holds `delimiter`, a blank
//   or a tab, so that no frame converts.
// Token lengths are not judged: the reader reports those itself.
DefinitionCheck checkDefinitionText(std::string_view text, char commentCharacter, char delimiter);

// The same for an open stream, read to its end in pieces (memory stays small
// whatever the file's size); the caller keeps the stream.
DefinitionCheck checkDefinitionStream(std::FILE* definition, char commentCharacter, char delimiter);

// Checks the definition behind `definition`, a stream at its start, and
// reports each warning to `reporter` (WarningKind::kDefinition, `path`
// naming the file), then those left out in one more warning of line 0.
// Only a regular file is checked, and then put back at its start: a pipe's
// bytes read here would be lost to the conversion.
void reportDefinitionWarnings(std::FILE* definition, std::string_view path, char commentCharacter,
                              char delimiter, Reporter& reporter);

}  // namespace plenvik
