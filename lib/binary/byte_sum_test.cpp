#include "binary/byte_sum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "simd/byte_sums.h"
#include "simd/short_byte_sum.h"

namespace plenvik {
namespace {

unsigned plainSum(const std::string& bytes, std::size_t from, std::size_t length) {
  unsigned sum = 0;
  for (std::size_t at = from; at < from + length; ++at)
    sum += static_cast<unsigned char>(bytes[at]);
  return sum & 0xFFu;
}

std::string randomBytes(std::size_t length, std::uint64_t seed) {
  std::string bytes(length, '\0');
  for (char& byte : bytes) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    byte = static_cast<char>(seed >> 56);
  }
  return bytes;
}

// Every length up to a few folds, then lengths up to 100 KiB, over random
// bytes and over bytes that are all 0xFF (the largest lane sums), at every
// alignment of the first byte.
// Each kernel this build and this processor run, and the one byteSum chose.
TEST(ByteSumTest, MatchesThePlainSumAtEveryLength) {
  constexpr std::size_t kLongest = std::size_t{100} << 10;
  const std::string random = randomBytes(kLongest + 16, 42);
  const std::string high(kLongest + 16, '\xFF');
  std::vector<std::pair<const char*, ByteSumFunction>> kernels{{"chosen", byteSum}};
  for (const auto& [name, kernel] :
       {std::pair{"plain", ByteSumKernel::kPlain}, std::pair{"SSE2", ByteSumKernel::kSse2}}) {
    if (const ByteSumFunction function = byteSumKernel(kernel))
      kernels.emplace_back(name, function);
  }
  for (const auto& [name, sum] : kernels) {
    for (const std::string* bytes : {&random, &high}) {
      for (std::size_t length = 0; length <= kLongest;
           length += length < 4200 ? 1 : 997 + length % 13) {
        const std::size_t from = length % 16;
        ASSERT_EQ(sum(bytes->data() + from, length), plainSum(*bytes, from, length))
            << name << ", length " << length << (bytes == &high ? ", all 0xFF" : ", random");
      }
      ASSERT_EQ(sum(bytes->data(), kLongest), plainSum(*bytes, 0, kLongest)) << name;
    }
  }
}

// The inline sum, at every length it takes and every alignment, over random
// bytes and bytes that are all 0xFF.
TEST(ByteSumTest, ShortSumMatchesThePlainSum) {
  const std::string random = randomBytes(64, 7);
  const std::string high(64, '\xFF');
  for (const std::string* bytes : {&random, &high}) {
    for (std::size_t length = 16; length <= kShortByteSumLongest; ++length) {
      for (std::size_t from = 0; from < 16; ++from) {
        ASSERT_EQ(shortByteSum(bytes->data() + from, length), plainSum(*bytes, from, length))
            << "length " << length << ", from " << from
            << (bytes == &high ? ", all 0xFF" : ", random");
      }
    }
  }
}

}  // namespace
}  // namespace plenvik
