// Character classes as the C library's "C" locale defines them, independent
// of the process's locale.
#pragma once

namespace plenvik {

inline bool isCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline bool isNonZeroDigit(char c) { return static_cast<unsigned char>(c - '1') < 9; }

}  // namespace plenvik
