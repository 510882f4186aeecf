// A search for one fixed header, many times over: a binary log's scan asks
// for the next occurrence once per frame, and nearly always finds it within
// a frame's length.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "simd/byte_pairs.h"

namespace plenvik {

class HeaderSearch {
 public:
  // Searches for `header` with the fastest pair kernel that runs here.
  explicit HeaderSearch(std::string_view header);
  // With the kernel `kernel`, which must run here (tests hold each kernel
  // against the plain search).
  HeaderSearch(std::string_view header, BytePairKernel kernel);

  // Where a search finds nothing.
  static constexpr std::size_t kNone = SIZE_MAX;

  // Exactly what findPattern(haystack, header) gives: the position of the
  // first occurrence that lies wholly inside `haystack`, or nothing. No byte
  // outside `haystack` is read.
  std::optional<std::size_t> find(std::string_view haystack) const {
    const std::size_t found = position(haystack);
    if (found == kNone) return std::nullopt;
    return found;
  }

  // find's answer, kNone for nothing: a position in a register, as a scan
  // that asks once per frame wants it.
  std::size_t position(std::string_view haystack) const {
    // The first block of starts, where nearly every search ends, is looked
    // at here, without a call; the rest of the haystack goes to findFrom.
    if (pairs_ == nullptr || haystack.size() < kPairBlockSize + longestRead_) {
      return findFrom(haystack, 0);
    }
    const char* const base = haystack.data();
    // Frames back to back: the search resumes right at the next header, which
    // one compare finds without waiting for the kernel's mask.
    if (startsWithHeader(base)) return 0;
    for (std::uint64_t mask = pairs_(first_, second_, base); mask != 0; mask &= mask - 1) {
      const auto start = static_cast<std::size_t>(std::countr_zero(mask));
      if (matchesAt(base + start)) return start;
    }
    return findFrom(haystack, kPairBlockSize);
  }

  std::string_view header() const { return header_; }

 private:
  // Whether the header lies at `bytes`, whose first two bytes are known to
  // match; reads longestRead_ bytes.
  bool matchesAt(const char* bytes) const {
    if (header_.size() > sizeof(std::uint64_t)) {
      return std::memcmp(bytes + 2, header_.data() + 2, header_.size() - 2) == 0;
    }
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return ((word ^ headerWord_) & headerMask_) == 0;
  }
  // Whether the header lies at `bytes`; reads longestRead_ bytes.
  bool startsWithHeader(const char* bytes) const {
    return (header_.size() <= sizeof(std::uint64_t) ||
            (bytes[0] == header_[0] && bytes[1] == header_[1])) &&
           matchesAt(bytes);
  }
  // The search from `start` (<= haystack's size) on, in whole blocks and then
  // plainly.
  std::size_t findFrom(std::string_view haystack, std::size_t start) const;

  std::string header_;
  BytePairMask pairs_ = nullptr;  // null for a header of fewer than two bytes
  unsigned char first_ = 0;
  unsigned char second_ = 0;
  // A header of up to eight bytes is compared as one word: its bytes, as
  // they lie in memory, and which of the word's bytes they are.
  std::uint64_t headerWord_ = 0;
  std::uint64_t headerMask_ = 0;
  std::size_t longestRead_ = 0;  // from a candidate's first byte
};

}  // namespace plenvik
