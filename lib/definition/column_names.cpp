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
constexpr std::string_view kKeywords[] = {"break",
                                          "case",
                                          "catch",
                                          "classdef",
                                          "continue",
                                          "do",
                                          "else",
                                          "elseif",
                                          "end",
                                          "end_try_catch",
                                          "end_unwind_protect",
                                          "endarguments",
                                          "endclassdef",
                                          "endenumeration",
                                          "endevents",
                                          "endfor",
                                          "endfunction",
                                          "endif",
                                          "endmethods",
                                          "endparfor",
                                          "endproperties",
                                          "endspmd",
                                          "endswitch",
                                          "endwhile",
                                          "for",
                                          "function",
                                          "global",
                                          "if",
                                          "otherwise",
                                          "parfor",
                                          "persistent",
                                          "return",
                                          "spmd",
                                          "switch",
                                          "try",
                                          "until",
                                          "unwind_protect",
                                          "unwind_protect_cleanup",
                                          "while"};
// In byte order: every column's name is looked up, in a few comparisons
// rather than one per word.
static_assert(std::is_sorted(std::begin(kKeywords), std::end(kKeywords)));

bool isKeyword(std::string_view name) {
  return std::binary_search(std::begin(kKeywords), std::end(kKeywords), name);
}

std::string validName(std::string_view name) {
  std::string valid;
  valid.reserve(name.size() + 1);
  for (const char c : name) valid += isNameCharacter(c) ? c : '_';
  // Asked of the cleaned name: "unwind-protect" becomes a keyword.
  if (valid.empty() || !isAsciiLetter(valid.front()) || isKeyword(valid)) {
    valid.insert(valid.begin(), 'x');
  }
  if (valid.size() > kMaxVariableNameLength) valid.resize(kMaxVariableNameLength);
  return valid;
}

// Whether no two of `names` and `reserved` are equal.
bool allDistinct(std::span<const std::string> names, std::span<const std::string_view> reserved) {
  std::vector<std::string_view> all;
  all.reserve(names.size() + reserved.size());
  all.insert(all.end(), names.begin(), names.end());
  all.insert(all.end(), reserved.begin(), reserved.end());
  std::sort(all.begin(), all.end());
  return std::adjacent_find(all.begin(), all.end()) == all.end();
}

}  // namespace

std::vector<std::string> matlabNames(std::span<const std::string> names,
                                     std::span<const std::string_view> reserved) {
  std::vector<std::string> result;
  result.reserve(names.size());
  for (const std::string& name : names) result.push_back(validName(name));
  // Nearly always so: then no name needs a suffix, and a set of the names
  // taken (an allocation for each) is never built.
  if (allDistinct(result, reserved)) return result;
  std::unordered_set<std::string> taken;
  for (const std::string_view name : reserved) taken.emplace(name);
  for (std::string& name : result) {
    const std::string base = std::move(name);
    std::string candidate = base;
    for (std::size_t suffix = 2; taken.contains(candidate); ++suffix) {
      std::string tail = "_";
      tail += std::to_string(suffix);
      candidate =
          base.substr(0, std::min(base.size(), kMaxVariableNameLength - tail.size())) + tail;
    }
    taken.insert(candidate);
    name = std::move(candidate);
  }
  return result;
}

}  // namespace plenvik
