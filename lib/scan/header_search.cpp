#include "scan/header_search.h"

#include <algorithm>

#include "scan/find_pattern.h"

namespace plenvik {

HeaderSearch::HeaderSearch(std::string_view header)
    : HeaderSearch(header, fastestBytePairKernel()) {}

HeaderSearch::HeaderSearch(std::string_view header, BytePairKernel kernel) : header_(header) {
  if (header_.size() < 2) return;
  pairs_ = bytePairMask(kernel);
  first_ = static_cast<unsigned char>(header_[0]);
  second_ = static_cast<unsigned char>(header_[1]);
  longestRead_ = std::max(header_.size(), sizeof(std::uint64_t));
  if (header_.size() <= sizeof(std::uint64_t)) {
    // Byte by byte through memory, so that the word means the same on every
    // host's byte order.
    unsigned char word[sizeof(std::uint64_t)] = {};
    unsigned char mask[sizeof(std::uint64_t)] = {};
    std::memcpy(word, header_.data(), header_.size());
    std::memset(mask, 0xFF, header_.size());
    std::memcpy(&headerWord_, word, sizeof word);
    std::memcpy(&headerMask_, mask, sizeof mask);
  }
}

std::size_t HeaderSearch::findFrom(std::string_view haystack, std::size_t start) const {
  // A block is taken only where every candidate's reads, the kernel's byte
  // past its last start included, stay inside the haystack; the starts left
  // over go to the plain search.
  std::size_t block = start;
  if (pairs_ != nullptr && haystack.size() >= kPairBlockSize + longestRead_) {
    const std::size_t lastBlock = haystack.size() - longestRead_ - kPairBlockSize;
    const char* const base = haystack.data();
    for (; block <= lastBlock; block += kPairBlockSize) {
      for (std::uint64_t mask = pairs_(first_, second_, base + block); mask != 0;
           mask &= mask - 1) {
        const std::size_t at = block + static_cast<std::size_t>(std::countr_zero(mask));
        if (matchesAt(base + at)) return at;
      }
    }
  }
  const auto tail = findPattern(haystack.substr(block), header_);
  return tail ? block + *tail : kNone;
}

}  // namespace plenvik
