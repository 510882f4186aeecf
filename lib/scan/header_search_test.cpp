/*
 * Runs one comparison over a table of haystacks: HeaderSearch, with each kernel that runs here,
 * must answer as findPattern does on the same bytes. Helpers build the haystacks from back-to-back
 * frames or repeatable pseudo-random bytes. No expected positions are written down, so a new case
 * needs only a label, a haystack and a header.
 */
#include "scan/header_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scan/find_pattern.h"

namespace plenvik {
namespace {

using namespace std::string_literals;

struct HaystackCase {
  const char* label;
  // Strings with a length, since some cases hold zero bytes, at which a C string would end.
  std::string haystack;
  std::string header;
  // GoogleTest calls this to print a case, giving its label instead of the raw bytes.
  friend void PrintTo(const HaystackCase& c, std::ostream* out) { *out << c.label; }
};

std::string randomOver(std::string_view alphabet, std::size_t size, std::uint32_t state) {
  std::string bytes;
  for (std::size_t at = 0; at < size; ++at) {
    // Unsigned arithmetic wraps, so a given seed yields the same bytes on every run and host.
    state = state * 1103515245u + 12345u;
    // Drawn from the upper bits, as the low bits of such a generator repeat after short periods.
    bytes += alphabet[(state >> 16) % alphabet.size()];
  }
  return bytes;
}

// Frames of `length` bytes, each `header` then values, where every value byte
// is `fill`.
std::string framesOf(std::string_view header, std::size_t length, char fill, std::size_t count) {
  std::string bytes;
  for (std::size_t frame = 0; frame < count; ++frame) {
    bytes += header;
    // The length must be at least the header's size, or this subtraction wraps around.
    bytes.append(length - header.size(), fill);
  }
  return bytes;
}

// Every pair kernel this build and this processor run, the plain one first.
std::vector<std::pair<const char*, BytePairKernel>> runnableKernels() {
  std::vector<std::pair<const char*, BytePairKernel>> all;
  for (const auto& named :
       {std::pair{"plain", BytePairKernel::kPlain}, std::pair{"SSE2", BytePairKernel::kSse2},
        std::pair{"AVX2", BytePairKernel::kAvx2}}) {
    if (bytePairMask(named.second) != nullptr) all.push_back(named);
  }
  return all;
}

class HeaderSearchTest : public ::testing::TestWithParam<HaystackCase> {};

// From every start and up to every end, so that each occurrence falls at
// every place of a kernel's block and the search ends at every distance from
// the haystack's end; the bytes beyond the end would change the answer if
// they were read.
TEST_P(HeaderSearchTest, FindsWhatThePlainSearchFindsWithEveryKernel) {
  const HaystackCase& c = GetParam();
  const std::string_view haystack = c.haystack;
  for (const auto& [name, kernel] : runnableKernels()) {
    const HeaderSearch search(c.header, kernel);
    // The cut runs up to the size itself, so both views are also tried empty.
    for (std::size_t cut = 0; cut <= haystack.size(); ++cut) {
      const std::string_view from = haystack.substr(cut);
      const std::string_view to = haystack.substr(0, cut);
      ASSERT_EQ(search.find(from), findPattern(from, c.header)) << name << ", from " << cut;
      ASSERT_EQ(search.find(to), findPattern(to, c.header)) << name << ", to " << cut;
    }
  }
}

// Header lengths cover each way of comparing: one byte leaves no pair and goes to the plain
// search, two to eight compare as a masked word, nine or more by memcmp. In FFWithOneMiss, from
// cut 193 on, only seven FF bytes stand on either side of the FE, so the eight-byte header must
// not be found.
INSTANTIATE_TEST_SUITE_P(
    Extremes, HeaderSearchTest,
    ::testing::Values(
        HaystackCase{"BackToBackFrames", framesOf("$BIN01", 32, 'x', 20), "$BIN01"},
        HaystackCase{"HeaderInsideEveryFrame", framesOf("$B$B", 9, '$', 40), "$B$B"},
        HaystackCase{"HeaderAtEveryByte", std::string(300, 'A'), "AA"},
        HaystackCase{"EveryByteFF", std::string(300, '\xFF'), "\xFF\xFF\xFF"s},
        HaystackCase{"FFWithOneMiss", std::string(200, '\xFF') + "\xFE" + std::string(7, '\xFF'),
                     "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s},
        HaystackCase{"HighBytesSignedOrNot", randomOver("\x80\x7F\xFF\x01"s, 600, 7),
                     "\x80\x7F\xFF"s},
        HaystackCase{"ZeroBytes", std::string(300, '\0') + "\0\x01"s, "\0\0\x01"s},
        HaystackCase{"PairsThatNeverGoOn", randomOver("$B", 600, 9) + "$BIN", "$BIN"},
        HaystackCase{"RandomOverTheHeadersBytes", randomOver("$BIN01", 700, 11), "$BI"},
        HaystackCase{"OneByteHeader", randomOver("ab", 300, 13), "b"},
        HaystackCase{"LongHeader", std::string(400, 'a') + "b", std::string(100, 'a') + "b"},
        HaystackCase{"LongHeaderBackToBack", framesOf("$BIN01$BIN01", 40, '$', 20), "$BIN01$BIN01"},
        HaystackCase{"LongHeaderMissedAtItsNinthByte",
                     framesOf("$BIN01$BIN01", 40, 'x', 20) + "$BIN01$BIN0!", "$BIN01$BIN0!"},
        HaystackCase{"ShortHeaderMissedAtItsLastByte", framesOf("$BIN01", 32, 'x', 20) + "$BIN0!",
                     "$BIN0!"},
        HaystackCase{"EveryByteFFLongHeader", std::string(300, '\xFF'), std::string(9, '\xFF')}),
    [](const ::testing::TestParamInfo<HaystackCase>& info) {
      // The label becomes part of the test's name, so it must be unique and hold only letters,
      // digits and underscores.
      return std::string(info.param.label);
    });

}  // namespace
}  // namespace plenvik
