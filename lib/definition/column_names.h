// Variable names for columns: valid and unique MATLAB identifiers.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plenvik {

inline constexpr std::size_t kMaxVariableNameLength = 63;

// One MATLAB name per entry of `names`, in order, by this rule:
//  1. every character other than an ASCII letter, digit or '_' becomes '_';
//  2. a name that is empty, does not start with a letter, or is a keyword of
//     MATLAB or Octave ("end", "for", "unwind_protect"...) gets the prefix
//     'x' ("1A" -> "x1A", "_T" -> "x_T", "end" -> "xend");
//  3. a name longer than 63 characters is cut to 63;
//  4. a name equal to one of `reserved` or to an earlier result gets the
//     first free suffix "_2", "_3", ... (cutting the name so that it stays
//     within 63 characters): a second "DEPTH" is "DEPTH_2".
// Comparisons are case-sensitive, as MATLAB's are. `reserved` names are
// valid MATLAB names themselves.
std::vector<std::string> matlabNames(std::span<const std::string> names,
                                     std::span<const std::string_view> reserved);

}  // namespace plenvik
