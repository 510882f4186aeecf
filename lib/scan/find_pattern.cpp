#include "scan/find_pattern.h"

#include <cstring>

namespace plenvik {

std::optional<std::size_t> findPattern(std::string_view haystack, std::string_view needle) {
  if (haystack.empty() || needle.empty() || haystack.size() < needle.size()) {
    return std::nullopt;
  }
  // memchr skips to each start whose `anchor` byte matches; only starts up to
  // lastStart, where the whole needle still fits, are candidates. The anchor
  // moves to whichever needle byte last ruled a candidate out, so that a long
  // run of one needle byte (a stretch full of the header's first character)
  // costs one memchr call, not one call per byte.
  const std::size_t lastStart = haystack.size() - needle.size();
  const char* const base = haystack.data();
  std::size_t anchor = 0;
  std::size_t position = 0;
  while (position <= lastStart) {
    const void* hit =
        std::memchr(base + position + anchor, needle[anchor], lastStart - position + 1);
    if (hit == nullptr) return std::nullopt;
    position = static_cast<std::size_t>(static_cast<const char*>(hit) - base) - anchor;
    std::size_t matched = 0;
    while (matched < needle.size() && base[position + matched] == needle[matched]) ++matched;
    if (matched == needle.size()) return position;
    anchor = matched;
    ++position;
  }
  return std::nullopt;
}

}  // namespace plenvik
