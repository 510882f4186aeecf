#include "definition/column_names.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace plenvik {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isNameCharacter(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

// The words that MATLAB's or Octave's parser reserves, which can name neither
// a variable nor (in MATLAB) a field. Octave's words that begin with "_" get
// the prefix anyway. Words that are reserved only inside a class definition
// (methods, properties, events, enumeration, arguments) are valid names.
constexpr std::string_view kKeywords[] = {
    // Both.
    "break", "case", "catch", "classdef", "continue", "else", "elseif", "end", "for", "function",
    "global", "if", "otherwise", "parfor", "persistent", "return", "spmd", "switch", "try", "while",
    // Octave's own.
    "do", "until", "unwind_protect", "unwind_protect_cleanup", "end_try_catch",
    "end_unwind_protect", "endarguments", "endclassdef", "endenumeration", "endevents", "endfor",
    "endfunction", "endif", "endmethods", "endparfor", "endproperties", "endspmd", "endswitch",
    "endwhile"};

bool isKeyword(std::string_view name) {
  return std::find(std::begin(kKeywords), std::end(kKeywords), name) != std::end(kKeywords);
}

std::string validName(std::string_view name) {
  std::string valid;
  for (const char c : name) valid += isNameCharacter(c) ? c : '_';
  // Asked of the cleaned name: "unwind-protect" becomes a keyword.
  if (valid.empty() || !isAsciiLetter(valid.front()) || isKeyword(valid)) {
    valid.insert(valid.begin(), 'x');
  }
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
      candidate =
          base.substr(0, std::min(base.size(), kMaxVariableNameLength - tail.size())) + tail;
    }
    taken.insert(candidate);
    result.push_back(std::move(candidate));
  }
  return result;
}

}  // namespace plenvik
