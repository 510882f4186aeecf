/*
 * Runs a table of byte strings through the decoder, comparing the UTF-8 result byte for byte and
 * the UTF-16 result by its length. A single test at the end compares actual UTF-16 units.
 */
#include "plenvik/definition_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace plenvik {
namespace {

// The label becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct TextCase {
  std::string label;
  std::string bytes;
  std::string utf8;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.label; }

class DefinitionTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(DefinitionTextTest, DecodesAsUtf8ElseWindows1252) {
  EXPECT_EQ(definitionTextAsUtf8(GetParam().bytes), GetParam().utf8);
}

TEST_P(DefinitionTextTest, GivesTheSameCharactersAsUtf16) {
  // Each of the cases' characters lies in the basic plane but the emoji's.
  const std::u32string decoded = decodeDefinitionText(GetParam().bytes);
  const std::u16string utf16 = definitionTextAsUtf16(GetParam().bytes);
  std::size_t expected = 0;
  // A character above 0xFFFF takes a surrogate pair, hence two units.
  for (const char32_t c : decoded) expected += c > 0xFFFF ? 2 : 1;
  EXPECT_EQ(utf16.size(), expected);
}

// Literals are split before "C" because a hex escape takes in every hex digit that follows:
// "\xB0C" would be one escape. The refused sequences show the fallback byte by byte: ED A0 80
// would be a surrogate, so it becomes three characters, U+00ED, U+00A0 and U+20AC. In the mixed
// case B5 cannot start a sequence and is read alone, while C2 B0 stays one character.
INSTANTIATE_TEST_SUITE_P(
    Rule, DefinitionTextTest,
    ::testing::Values(TextCase{"AsciiKept", "DEPTH m/s", "DEPTH m/s"}, TextCase{"Empty", "", ""},
                      TextCase{"Utf8Kept",
                               "\xC2\xB0"
                               "C \xE2\x82\xAC \xF0\x9F\x8C\x8A",
                               "\xC2\xB0"
                               "C \xE2\x82\xAC \xF0\x9F\x8C\x8A"},
                      TextCase{"Windows1252DegreeSign",
                               "\xB0"
                               "C",
                               "\xC2\xB0"
                               "C"},
                      TextCase{"Windows1252EuroAndQuotes", "\x80\x93\x94",
                               "\xE2\x82\xAC\xE2\x80\x9C\xE2\x80\x9D"},
                      TextCase{"UndefinedBytesBecomeC1Controls", "\x81\x8D\x8F\x90\x9D",
                               "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
                      TextCase{"MixedSequencesDecodedOneByOne",
                               "\xB5m \xC2\xB0"
                               "C",
                               "\xC2\xB5m \xC2\xB0"
                               "C"},
                      TextCase{"CutSequenceAtTheEnd", "a\xE2\x82", "a\xC3\xA2\xE2\x80\x9A"},
                      TextCase{"OverlongFormIsNotUtf8", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
                      TextCase{"SurrogateIsNotUtf8", "\xED\xA0\x80",
                               "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
                      TextCase{"BeyondUnicodeIsNotUtf8", "\xF4\x90\x80\x80",
                               "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
                      TextCase{"LatinOneUpperHalf", "\xE9\xFF", "\xC3\xA9\xC3\xBF"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.label; });

// The second line covers the branch for a single unit, reached here through the Windows-1252
// fallback.
TEST(DefinitionText, SurrogatePairForCharactersBeyondTheBasicPlane) {
  EXPECT_EQ(definitionTextAsUtf16("\xF0\x9F\x8C\x8A"), u"\U0001F30A");
  EXPECT_EQ(definitionTextAsUtf16("\xB0"), u"\u00B0");
}

}  // namespace
}  // namespace plenvik
