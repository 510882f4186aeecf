#include "find_pattern.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace plenvik {
namespace {

using namespace std::string_literals;

struct SearchCase {
  std::string haystack;
  std::string needle;
  std::optional<std::size_t> expected;
};

class FindPatternTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(FindPatternTest, FindsFirstOccurrenceWhollyInsideTheRange) {
  const SearchCase& c = GetParam();
  EXPECT_EQ(findPattern(c.haystack, c.needle), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindPatternTest,
    ::testing::Values(
        SearchCase{"HDR,1", "HDR", 0}, SearchCase{"xxHDR", "HDR", 2},
        SearchCase{"HDHDR", "HDR", 2},               // restarts after a partial match
        SearchCase{"HD", "HDR", std::nullopt},       // range shorter than needle
        SearchCase{"xxHD", "HDR", std::nullopt},     // would run past the end
        SearchCase{"", "HDR", std::nullopt}, SearchCase{"HDR", "", std::nullopt},
        SearchCase{"hdr", "HDR", std::nullopt},      // no case folding
        SearchCase{"a\0b\0c"s, "\0c"s, 3},           // zero bytes are ordinary
        SearchCase{"\xff\xfe\xff"s, "\xff"s, 0}, SearchCase{"aaaaab", "aab", 3},
        SearchCase{"abc\r\n", "\r\n", 3}));

TEST(FindPatternTest, ReadsNothingOutsideTheGivenRange) {
  // The byte after the range would complete the match.
  const std::string bytes = "xxHDR";
  EXPECT_EQ(findPattern(std::string_view(bytes).substr(0, 4), "HDR"), std::nullopt);
  EXPECT_EQ(findPattern(std::string_view(bytes).substr(0, 5), "HDR"), 2u);
}

}  // namespace
}  // namespace plenvik
