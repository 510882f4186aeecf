/*
 * Checks findPattern against written-out answers on short inputs and against
 * std::string_view::find on long haystacks full of near matches. The long ones are cut at each
 * position, and both halves are searched, so that matches meet the edges of the range at many
 * distances. A last test ends the range one byte short of a match.
 */
#include "scan/find_pattern.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "testing/test_support.h"

namespace plenvik {
namespace {

using namespace std::string_literals;

struct SearchCase {
  const char* label;
  std::string haystack;
  std::string needle;
  std::optional<std::size_t> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in place of the raw
// bytes.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.label; }

class FindPatternTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(FindPatternTest, FindsFirstOccurrenceWhollyInsideTheRange) {
  const SearchCase& c = GetParam();
  EXPECT_EQ(findPattern(c.haystack, c.needle), c.expected);
}

// In RestartsAfterAPartialMatch, start 0 fails at the needle's third byte, so the search looks for
// R next, finds it at 4 and steps back to start 2. The s suffix keeps zero bytes that a plain
// literal would lose on conversion to std::string.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindPatternTest,
    ::testing::Values(SearchCase{"AtTheStart", "HDR,1", "HDR", 0},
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

// Haystacks dense in the needle's bytes, where a search jumps between
// candidates the most.
struct DenseCase {
  const char* label;
  std::string haystack;
  // Must not be empty: std::string_view::find places an empty needle at 0, where findPattern finds
  // nothing.
  std::string needle;
  friend void PrintTo(const DenseCase& c, std::ostream* out) { *out << c.label; }
};

// The fixed seed and wrapping 32-bit arithmetic give the same bytes on every run, so a failure can
// be repeated. `alphabet` must not be empty, as its size is the divisor.
std::string randomOver(std::string_view alphabet, std::size_t size) {
  std::string bytes;
  std::uint32_t state = 12345;
  for (std::size_t at = 0; at < size; ++at) {
    state = state * 1103515245u + 12345u;
    // The upper half of the state is used because the low bits of such a generator repeat after
    // short periods.
    bytes += alphabet[(state >> 16) % alphabet.size()];
  }
  return bytes;
}

class DenseHaystackTest : public ::testing::TestWithParam<DenseCase> {};

TEST_P(DenseHaystackTest, FindsWhatAPlainSearchFinds) {
  const DenseCase& c = GetParam();
  const std::string_view haystack = c.haystack;
  const auto plain = [&](std::string_view range) -> std::optional<std::size_t> {
    const std::size_t at = range.find(c.needle);
    return at == std::string_view::npos ? std::nullopt : std::optional<std::size_t>(at);
  };
  // Both ends count: cut 0 searches the whole haystack and an empty one, and the last cut does the
  // reverse. ASSERT_EQ stops at the first difference instead of reporting thousands.
  for (std::size_t cut = 0; cut <= haystack.size(); ++cut) {
    const std::string_view from = haystack.substr(cut);
    const std::string_view to = haystack.substr(0, cut);
    ASSERT_EQ(findPattern(from, c.needle), plain(from)) << "from " << cut;
    ASSERT_EQ(findPattern(to, c.needle), plain(to)) << "to " << cut;
  }
}

// In RunOfTheFirstByte, start 0 fails at Y, and looking for Y then jumps straight to 2001, which
// gives the match at 2000.
INSTANTIATE_TEST_SUITE_P(
    Extremes, DenseHaystackTest,
    ::testing::Values(
        DenseCase{"RunOfTheFirstByte", std::string(2000, 'S') + "SYNC01SS", "SYNC01"},
        DenseCase{"RunsOfEachNeedleByte",
                  std::string(400, 'S') + std::string(400, 'Y') + std::string(400, 'N') + "SYNC01" +
                      std::string(400, '1'),
                  "SYNC01"},
        DenseCase{"NearMissesOverAndOver",
                  "SYNC0SYNC0SYNC0SYNSYNC0S" + std::string(300, '0') + "SYNC01", "SYNC01"},
        DenseCase{"RandomOverTheNeedlesBytes", randomOver("SYNC01", 3000), "SYNC01"},
        DenseCase{"RandomOverTwoBytes", randomOver("ab", 3000), "abaab"},
        DenseCase{"EveryByteFF", std::string(2000, '\xFF'), "\xFF\xFF\xFF"s},
        DenseCase{"FFThenAnEnd", std::string(2000, '\xFF') + "\xFE\xFF"s, "\xFF\xFF\xFE"s},
        DenseCase{"ZeroBytes", std::string(2000, '\0') + "\0\x01"s, "\0\0\x01"s},
        DenseCase{"LongNeedle", std::string(2000, 'a') + std::string(300, 'a') + "b",
                  std::string(300, 'a') + "b"}),
    [](const ::testing::TestParamInfo<DenseCase>& info) { return std::string(info.param.label); });

TEST(FindPatternTest, ReadsNothingOutsideTheGivenRange) {
  // The byte after the range would complete the match.
  const std::string bytes = "xxHDR";
  EXPECT_EQ(findPattern(std::string_view(bytes).substr(0, 4), "HDR"), std::nullopt);
  // Here the match begins at 2, the last start where three bytes still fit in five.
  EXPECT_EQ(findPattern(std::string_view(bytes).substr(0, 5), "HDR"), 2u);
}

}  // namespace
}  // namespace plenvik
