// Bounded byte-pattern search.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace plenvik {

// The position of the first occurrence of `needle` that lies wholly inside
// `haystack`; nothing when there is none, when either is empty, or when the
// haystack is shorter than the needle. Bytes compare for equality only; no
// byte outside the two views is read.
std::optional<std::size_t> findPattern(std::string_view haystack, std::string_view needle);

}  // namespace plenvik
