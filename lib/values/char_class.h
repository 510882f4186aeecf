// Character classes as the C library's "C" locale defines them, independent
// of the process's locale.
#pragma once

#include <cstddef>
#include <string_view>

namespace plenvik {

inline bool isCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline bool isNonZeroDigit(char c) { return static_cast<unsigned char>(c - '1') < 9; }

// Where a number in `text` begins after the leading white space and at most
// one sign that the C library's number readers (atoi, strtod) skip; `negative`
// tells whether that sign was '-'.
inline std::size_t skipSpaceAndSign(std::string_view text, bool& negative) {
  std::size_t at = 0;
  while (at < text.size() && isCSpace(text[at])) ++at;
  negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  return at;
}

}  // namespace plenvik
