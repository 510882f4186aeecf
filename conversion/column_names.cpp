/*
 * Turns arbitrary column names into distinct MATLAB variable names, in input order. Each name is
 * first made valid by itself, then numbered if it clashes with a reserved name or an earlier
 * result.
 */
#include "column_names.h"

#include <algorithm>
#include <unordered_set>

namespace plenvik {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isNameCharacter(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

// Works byte by byte: "2nd temp" becomes "x2nd_temp", and an empty name becomes "x".
std::string validName(std::string_view name) {
  std::string valid;
  // Appended, not assigned from a literal: GCC 12 warns falsely (-Wrestrict)
  // about assigning a literal to a string here.
  if (name.empty() || !isAsciiLetter(name.front())) valid.push_back('x');
  for (const char c : name) valid += isNameCharacter(c) ? c : '_';
  if (valid.size() > kMaxVariableNameLength) valid.resize(kMaxVariableNameLength);
  return valid;
}

}  // namespace

std::vector<std::string> matlabNames(std::span<const std::string> names,
                                     std::span<const std::string_view> reserved) {
  std::unordered_set<std::string> taken;
  for (const std::string_view name : reserved) taken.emplace(name);
  std::vector<std::string> result;
  result.reserve(names.size());
  for (const std::string& name : names) {
    const std::string base = validName(name);
    std::string candidate = base;
    for (std::size_t suffix = 2; taken.contains(candidate); ++suffix) {
      std::string tail = "_";
      tail += std::to_string(suffix);
      // The base is shortened to make room for the tail, so the length limit still holds. Three
      // columns "a" become a, a_2 and a_3.
      candidate =
          base.substr(0, std::min(base.size(), kMaxVariableNameLength - tail.size())) + tail;
    }
    // Must precede the move, which gives the string's contents away.
    taken.insert(candidate);
    result.push_back(std::move(candidate));
  }
  return result;
}

}  // namespace plenvik
