#include "find_pattern.h"

#include <cstring>

namespace plenvik {

std::optional<std::size_t> findPattern(std::string_view haystack,
                                       std::string_view needle) {
  if (haystack.empty() || needle.empty() || haystack.size() < needle.size()) {
    return std::nullopt;
  }
  // Candidates can only start where the whole needle still fits; memchr
  // skips to each one, so the work stays linear for ordinary needles.
  const std::size_t lastStart = haystack.size() - needle.size();
  const char* const base = haystack.data();
  const char first = needle.front();
  std::size_t position = 0;
  while (position <= lastStart) {
    const void* candidate =
        std::memchr(base + position, first, lastStart - position + 1);
    if (candidate == nullptr) return std::nullopt;
    position = static_cast<std::size_t>(static_cast<const char*>(candidate) - base);
    if (std::memcmp(base + position + 1, needle.data() + 1, needle.size() - 1) == 0) {
      return position;
    }
    ++position;
  }
  return std::nullopt;
}

}  // namespace plenvik
