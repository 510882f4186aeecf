/*
 * Checks findPattern against a table of cases, each giving the offset of the first match or
 * nothing, and then against views cut short of their string. The table covers empty and oversized
 * needles, partial matches and bytes that text functions treat specially.
 */
#include "find_pattern.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "test_support.h"

namespace plenvik {
namespace {

using namespace std::string_literals;

struct SearchCase {
  const char* label;
  std::string haystack;
  std::string needle;
  std::optional<std::size_t> expected;
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.label; }

class FindPatternTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(FindPatternTest, FindsFirstOccurrenceWhollyInsideTheRange) {
  const SearchCase& c = GetParam();
  EXPECT_EQ(findPattern(c.haystack, c.needle), c.expected);
}

// The s suffix keeps zero bytes that a plain literal would end at. In "a\0b\0c" the zero at 1 is
// followed by 'b', so "\0c" is found at 3; in "aaaaab" the starts 0 to 2 fail before 3 matches.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindPatternTest,
    ::testing::Values(
        SearchCase{"AtTheStart", "HDR,1", "HDR", 0},
        SearchCase{"AfterOtherBytes", "xxHDR", "HDR", 2},
        SearchCase{"RestartsAfterAPartialMatch", "HDHDR", "HDR", 2},
        SearchCase{"RangeShorterThanNeedle", "HD", "HDR", std::nullopt},
        SearchCase{"MatchWouldRunPastTheEnd", "xxHD", "HDR", std::nullopt},
        SearchCase{"EmptyRange", "", "HDR", std::nullopt},
        SearchCase{"EmptyNeedle", "HDR", "", std::nullopt},
        SearchCase{"NoCaseFolding", "hdr", "HDR", std::nullopt},
        SearchCase{"ZeroBytesAreOrdinary", "a\0b\0c"s, "\0c"s, 3},
        SearchCase{"HighBytes", "\xff\xfe\xff"s, "\xff"s, 0},
        SearchCase{"OverlappingPrefixes", "aaaaab", "aab", 3},
        SearchCase{"LineEnd", "abc\r\n", "\r\n", 3}),
    testing::CaseLabel());

TEST(FindPatternTest, ReadsNothingOutsideTheGivenRange) {
  // The byte after the range would complete the match.
  const std::string bytes = "xxHDR";
  // Four bytes end at "xxHD"; five include the 'R'.
  EXPECT_EQ(findPattern(std::string_view(bytes).substr(0, 4), "HDR"), std::nullopt);
  EXPECT_EQ(findPattern(std::string_view(bytes).substr(0, 5), "HDR"), 2u);
}

}  // namespace
}  // namespace plenvik
