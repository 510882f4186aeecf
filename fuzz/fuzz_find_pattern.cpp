// findPattern, and the header search with each pair kernel that runs here,
// against a plain search on the same bytes. The first byte of the
// input gives the needle's length (0 to 255), the next bytes the needle and
// the rest the haystack. Each is copied into an allocation of its exact size,
// so that a read past either end is caught by AddressSanitizer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "fuzz_support.h"
#include "scan/find_pattern.h"
#include "scan/header_search.h"

namespace {

std::optional<std::size_t> plainSearch(std::string_view haystack, std::string_view needle) {
  if (needle.empty() || haystack.size() < needle.size()) return std::nullopt;
  for (std::size_t start = 0; start + needle.size() <= haystack.size(); ++start) {
    bool equal = true;
    for (std::size_t at = 0; at < needle.size() && equal; ++at) {
      equal = haystack[start + at] == needle[at];
    }
    if (equal) return start;
  }
  return std::nullopt;
}

std::string_view exactCopy(const std::uint8_t* bytes, std::size_t length,
                           std::unique_ptr<char[]>& storage) {
  storage.reset(new char[length]);
  if (length > 0) std::memcpy(storage.get(), bytes, length);
  return std::string_view(storage.get(), length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t needleLength = std::min<std::size_t>(data[0], size - 1);
  std::unique_ptr<char[]> needleStorage;
  std::unique_ptr<char[]> haystackStorage;
  const std::string_view needle = exactCopy(data + 1, needleLength, needleStorage);
  const std::string_view haystack =
      exactCopy(data + 1 + needleLength, size - 1 - needleLength, haystackStorage);

  const std::optional<std::size_t> expected = plainSearch(haystack, needle);
  if (plenvik::findPattern(haystack, needle) != expected) {
    plenvik::fuzz::fail("findPattern differs from the plain search");
  }
  for (const auto kernel : {plenvik::BytePairKernel::kPlain, plenvik::BytePairKernel::kSse2,
                            plenvik::BytePairKernel::kAvx2}) {
    if (plenvik::bytePairMask(kernel) == nullptr) continue;
    if (plenvik::HeaderSearch(needle, kernel).find(haystack) != expected) {
      plenvik::fuzz::fail("the header search differs from the plain search");
    }
  }
  return 0;
}
