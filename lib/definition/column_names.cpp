#include "definition/column_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <utility>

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

constexpr auto kKeywordLengths = [] {
  std::pair<std::size_t, std::size_t> lengths{SIZE_MAX, 0};
  for (const std::string_view keyword : kKeywords) {
    lengths.first = std::min(lengths.first, keyword.size());
    lengths.second = std::max(lengths.second, keyword.size());
  }
  return lengths;
}();

bool isKeyword(std::string_view name) {
  // Most names are told apart by their length or first letter alone, without
  // a comparison of their text (which a fuzzed build hooks).
  if (name.size() < kKeywordLengths.first || name.size() > kKeywordLengths.second ||
      name.front() < std::begin(kKeywords)->front() ||
      name.front() > std::rbegin(kKeywords)->front()) {
    return false;
  }
  return std::binary_search(std::begin(kKeywords), std::end(kKeywords), name);
}

std::string validName(std::string_view name) {
  // Made at the name's own length: a name of 15 characters stays within the
  // string's own room, where room for a prefix would have allocated.
  std::string valid(name.size(), '_');
  for (std::size_t index = 0; index < name.size(); ++index) {
    if (isNameCharacter(name[index])) valid[index] = name[index];
  }
  // Asked of the cleaned name: "unwind-protect" becomes a keyword.
  if (valid.empty() || !isAsciiLetter(valid.front()) || isKeyword(valid)) {
    valid.insert(valid.begin(), 'x');
  }
  if (valid.size() > kMaxVariableNameLength) valid.resize(kMaxVariableNameLength);
  return valid;
}

// An order of names by their length first: only names of one length have
// their text compared.
bool shorterOrBefore(std::string_view left, std::string_view right) {
  return left.size() != right.size() ? left.size() < right.size() : left < right;
}

// Whether no two of `names` and `reserved` are equal. A table of a few dozen
// columns is sorted on the stack.
bool allDistinct(std::span<const std::string> names, std::span<const std::string_view> reserved) {
  const std::size_t count = names.size() + reserved.size();
  std::array<std::string_view, 64> few;
  std::vector<std::string_view> many;
  if (count > few.size()) many.resize(count);
  const std::span<std::string_view> all =
      count > few.size() ? std::span<std::string_view>(many) : std::span(few).first(count);
  std::copy(reserved.begin(), reserved.end(), std::copy(names.begin(), names.end(), all.begin()));
  std::sort(all.begin(), all.end(), shorterOrBefore);
  return std::adjacent_find(all.begin(), all.end()) == all.end();
}

}  // namespace

std::vector<std::string> matlabNames(std::span<const std::string> names,
                                     std::span<const std::string_view> reserved) {
  std::vector<std::string> result;
  result.reserve(names.size());
  for (const std::string& name : names) result.push_back(validName(name));
  // Nearly always so: then no name needs a suffix.
  if (allDistinct(result, reserved)) return result;
  // The names taken: the reserved ones and the final names of the columns
  // before, which stay where they are in `result` once made. Kept sorted in
  // one block, rather than a set's allocation for each name.
  std::vector<std::string_view> taken(reserved.begin(), reserved.end());
  taken.reserve(reserved.size() + result.size());
  std::sort(taken.begin(), taken.end(), shorterOrBefore);
  const auto isTaken = [&taken](std::string_view name) {
    return std::binary_search(taken.begin(), taken.end(), name, shorterOrBefore);
  };
  for (std::string& name : result) {
    const std::string base = std::move(name);
    std::string candidate = base;
    for (std::size_t suffix = 2; isTaken(candidate); ++suffix) {
      std::string tail = "_";
      tail += std::to_string(suffix);
      candidate =
          base.substr(0, std::min(base.size(), kMaxVariableNameLength - tail.size())) + tail;
    }
    name = std::move(candidate);
    const std::string_view made = name;
    taken.insert(std::upper_bound(taken.begin(), taken.end(), made, shorterOrBefore), made);
  }
  return result;
}

}  // namespace plenvik
