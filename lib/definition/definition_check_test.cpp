/*
 * Feeds short instrument definitions to the definition check and compares the warnings with what
 * is expected. The table cases compare line numbers exactly but the text only by phrases. Other
 * tests set the check against readDefinitionFile on the same bytes, push it past its limit of kept
 * warnings, and compare the stream entry point with the text one. Every call takes '#' as the
 * comment character, and the check takes ',' as the delimiter, so the definitions are written for
 * these two.
 */
#include "definition/definition_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "plenvik/definition_reader.h"
#include "plenvik/file_handle.h"
#include "testing/test_support.h"

namespace plenvik {
namespace {

using namespace std::string_literals;

// A warning expected on `line` whose text holds every one of `phrases`.
struct Expected {
  // 1-based, counting the head line. Two entries may name the same line when it draws two
  // warnings.
  std::int64_t line;
  // Each is looked for on its own, anywhere in the text, so their order here is not checked and
  // the wording between them is free to change.
  std::vector<std::string> phrases;
};

// One definition with its complete list of warnings, in the order the check gives them. An empty
// list states that the definition must pass without a word.
struct CheckCase {
  const char* label;
  // A std::string rather than a C string, because some definitions hold zero bytes. Such literals
  // need the `s` suffix or an explicit length, or they would end at the first zero byte.
  std::string definition;
  std::vector<Expected> warnings;
};

// Shows a failing case by its label instead of by the contents of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.label; }

class DefinitionCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(DefinitionCheckTest, WarnsOfSuspiciousLines) {
  const CheckCase& c = GetParam();
  const DefinitionCheck check = checkDefinitionText(c.definition, '#', ',');
  // Has to be an ASSERT: the loop below indexes both lists with the same number and would run past
  // the shorter one. The lambda is called only on failure, and lists the warnings that did come,
  // since the two counts alone would not tell which one is missing or extra.
  ASSERT_EQ(check.warnings.size(), c.warnings.size()) << [&] {
    std::string all;
    for (const auto& warning : check.warnings) {
      all += std::to_string(warning.line) + ": " + warning.text + "\n";
    }
    return all;
  }();
  for (std::size_t index = 0; index < c.warnings.size(); ++index) {
    const DefinitionWarning& warning = check.warnings[index];
    EXPECT_EQ(warning.line, c.warnings[index].line) << warning.text;
    for (const std::string& phrase : c.warnings[index].phrases) {
      EXPECT_NE(warning.text.find(phrase), std::string::npos) << warning.text;
    }
    // The definitions hold "\r\n" and tabs, and parts of them are quoted in the warnings; a line
    // end that slipped through would split a warning over two lines.
    EXPECT_EQ(warning.text.find_first_of("\r\n"), std::string::npos) << warning.text;
  }
  // No case comes near the limit of kept warnings, so a count here would mean that warnings were
  // dropped too early.
  EXPECT_EQ(check.warningsLeftOut, 0u);
}

const std::string kBinaryHead = "INSTRUMENT SYNC01 - 6 AS - NONE\n";
// Makes the instrument a delimited one. Its header text "$W" holds no comma, blank or tab, so the
// head itself draws no warning.
const std::string kDelimitedHead = "VLF_INSTRUMENT $W - 0 AS - NONE\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, DefinitionCheckTest,
    ::testing::Values(
        CheckCase{"SoundBinary",
                  "# depth sounder\n" + kBinaryHead +
                      "DEPTH cm - 2 BU - NONE\nWATER_TEMP degC - 4 BF - NONE\n"
                      "PITCH cdeg - 2 BS - NONE\nPING n - 4 BU - COUNT\n"
                      "PRESSURE Pa - 8 BD - OPTIC2\nCHECK SUM - 1 BU - NONE",
                  {}},
        // A zero byte cuts the line for the reader, the kind with it or not;
        // one in a comment does no harm.
        CheckCase{"ZeroByteInLines",
                  kDelimitedHead + "WIND m/s - 0 AS - NO\0NE\r\nRAIN tips - 0 AS - NONE\0 x\r\n"s +
                      "GUST m/s - 0 AS - NONE# \0\r\nDIR\0deg - 0 AS - NONE\r\n"s,
                  {{2, {"zero byte (NUL) at column 21", "so it is passed over", "one field more"}},
                   {3, {"zero byte (NUL) at column 24", "its last token is what stands before it"}},
                   {5, {"column 4", "passed over"}}}},
        CheckCase{"SoundDelimited",
                  kDelimitedHead + "WIND m/s - 0 AS - NONE\r\nRAIN tips - 0 AS - COUNT#x\r\n",
                  {}},
        CheckCase{"QuietLines",
                  kBinaryHead + "# DEPTH cm - 2 BU - NONE\n"  // commented out
                                "RATE 10 NONE\n"  // rate lines are meant to be passed over
                                "DATARATE 1 - 2 BU - - NONE\n"  // whatever their tokens
                                "SEP , - 0 AS - DELIMITER\n"    // another kind
                                "DEPTH cm - 2 BU - none\n"      // not a kind
                                "DEPTH cm - 2 BU - NONE2\n\n",  // not a kind either
                  {}},
        CheckCase{"TooFewTokensMoveLaterBinaryFields",
                  kBinaryHead + "DEPTH cm 2 BU - NONE\nTEMP c - 4 BF - NONE\n",
                  {{2, {"NONE", "only 6 of the 7", "passed over", "wrong bytes"}}}},
        CheckCase{"TooFewTokensInAShortLine",
                  "A B NONE\n" + kBinaryHead,
                  {{1, {"only 3 of the 7", "passed over"}}}},
        CheckCase{"TabsDoNotSeparate",
                  kDelimitedHead + "WIND\tm/s\t-\t0\tAS\t-\tCOUNT\r\n",
                  {{2, {"COUNT", "only 1 of the 7", "tabs do not separate", "one field more"}}}},
        CheckCase{"TabBeforeTheKind",
                  kDelimitedHead + "WIND m/s - 0 AS -\tNONE\r\n",
                  {{2, {"only 6 of the 7", "tabs"}}}},
        CheckCase{"TwoBlanksInARow",
                  kDelimitedHead + "WIND  m/s - 0 AS - NONE\r\n",
                  {{2, {"8 blank-separated tokens, not 7", "two blanks in a row"}}}},
        CheckCase{"BlankBeforeATrailingComment",
                  kBinaryHead + "DEPTH cm - 2 BU - NONE # in cm\n",
                  {{2, {"8 blank-separated tokens", "nothing may follow the kind"}}}},
        CheckCase{"TabAfterTheKind",
                  kBinaryHead + "DEPTH cm - 2 BU - NONE\t\n",
                  {{2, {"'NONE\\t'", "nothing may follow the kind"}}}},
        CheckCase{"BlankAtTheStart",
                  kBinaryHead + " DEPTH cm - 2 BU - NONE\n",
                  {{2, {"8 blank-separated tokens", "empty first token"}}}},
        CheckCase{"ShortLineOfEmptyTokens",
                  kBinaryHead + "      NONE\n",
                  {{2, {"shorter than 14 characters"}}}},
        CheckCase{"UnknownBinaryEncoding",
                  kBinaryHead + "DEPTH cm - 2 BX - NONE\nTEMP c - 4 B - NONE\n",
                  {{2, {"'DEPTH'", "'BX', not BS, BU, BF or BD", "0.0"}},
                   {3, {"'TEMP'", "'B', not BS"}}}},
        // Integers of 1 and 8 bytes are types in either byte order, and
        // letters after the second are not read.
        CheckCase{"SizeAndLaterLettersAreNotJudged",
                  kBinaryHead + "STATUS s - 1 BU - NONE\nPITCH cdeg - 8 BS - NONE\n"
                                "TEMP c - 4 BFX - NONE\n",
                  {}},
        CheckCase{"EveryLittleEndianType",
                  kBinaryHead + "A s - 1 LS - NONE\nB s - 1 LU - NONE\nC s - 2 LS - NONE\n"
                                "D s - 2 LU - NONE\nE s - 4 LS - NONE\nF s - 4 LU - NONE\n"
                                "G s - 8 LS - NONE\nH s - 8 LU - NONE\nI s - 4 LF - NONE\n"
                                "J s - 8 LD - NONE\nK s - 4 LFX - NONE\n",
                  {}},
        CheckCase{"UnknownLittleEndianEncoding",
                  kBinaryHead + "DEPTH cm - 2 LX - NONE\nTEMP c - 4 L - NONE\n",
                  {{2, {"'DEPTH'", "'LX', not LS, LU, LF or LD", "0.0"}},
                   {3, {"'TEMP'", "'L', not LS"}}}},
        CheckCase{"SizesThatNameNoType",
                  kBinaryHead + "A s - 2 LF - NONE\nB s - 3 LU - NONE\nC s - 8 BF - NONE\n"
                                "D s - 4 BD - NONE\nE s - 0 LS - NONE\nF s - 1 LSX - NONE\n",
                  {{2, {"'A'", "'LF' but 2 bytes, not 4", "0.0"}},
                   {3, {"'B'", "'LU' but 3 bytes, not 1, 2, 4 or 8"}},
                   {4, {"'C'", "'BF' but 8 bytes, not 4"}},
                   {5, {"'D'", "'BD' but 4 bytes, not 8"}},
                   {6, {"'E'", "'LS' but 0 bytes, not 1, 2, 4 or 8"}}}},
        // The header, the checksum and fields that the conversion refuses
        // with a message of its own get no second word.
        CheckCase{"BinaryFieldsWithoutValues",
                  kBinaryHead + "TEMP c - 2 AS - NONE\nVAR v - V BX - NONE\n"
                                "NEG n - -4 BS - NONE\nINSTRUMENT X - 3 AS - NONE\n"
                                "CHECK SUM - 1 BX - NONE\nVAR v - V LF - NONE\n"
                                "NEG n - -3 LU - NONE\nINSTRUMENT X - 3 LF - NONE\n",
                  {}},
        CheckCase{"EncodingsOfADelimitedInstrumentAreNotJudged",
                  kDelimitedHead + "WIND m/s - 3 BX - NONE\r\n",
                  {}},
        CheckCase{"HeaderWithTheDelimiter",
                  "VLF_INSTRUMENT $W,X,Y - 0 AS - NONE\nV v - 0 AS - NONE\n",
                  {{1, {"'$W,X,Y'", "delimiter ','", "2 fields more"}}}},
        CheckCase{"HeaderWithATab",
                  "VLF_INSTRUMENT $W\tX - 0 AS - NONE\n",
                  {{1, {"'$W\\tX'", "blank or a tab"}}}},
        CheckCase{"EmptyHeader", "INSTRUMENT  - 6 AS - NONE\n", {{1, {"header text is empty"}}}},
        // A line of more than 1021 characters is read in pieces, each of them
        // a line, and counts as one line.
        CheckCase{"LongLineCountsOnce",
                  kBinaryHead + std::string(1500, 'x') + "\nDEPTH cm - 2 BU NONE\n",
                  {{3, {"only 6 of the 7"}}}},
        // A zero byte ends the line as the reader sees it.
        CheckCase{"ZeroByteEndsTheLine",
                  kBinaryHead + std::string("DEPTH cm - 2 BX - NONE\0 x\n", 26) +
                      std::string("X\0 NONE\n", 8),
                  {{2, {"zero byte (NUL) at column 23", "its last token is what stands before it"}},
                   {2, {"'BX'"}},
                   {3, {"zero byte (NUL) at column 2", "so it is passed over", "wrong bytes"}}}},
        // An over-long token is the reader's to report; the line is still a
        // field here.
        CheckCase{"LongTokenStillAField",
                  kBinaryHead + "A_VERY_LONG_FIELD_NAME m - 2 BX - NONE\n",
                  {{2, {"'A_VERY_LONG_FIELD_NAME'"}}}}),
    testing::CaseLabel());

// The check cuts lines as the reader does: a line whose last word (after a
// blank or a tab) is a field kind is warned of exactly when the reader passes
// it over.
TEST(DefinitionCheckTest, WarnsOfExactlyTheLinesTheReaderPassesOver) {
  // Each entry has to end in a field kind once comment, line end and trailing blanks are gone, or
  // a line passed over would draw no warning. An entry that is read as a field must also have an
  // encoding and size that draw none, or the count below would be 1 for a line the reader took.
  const std::string lines[] = {
      "DEPTH cm - 2 BU - NONE\n",
      "DEPTH cm - 2 BU - NONE\r\n",
      "DEPTH cm - 2 BU - NONE\r\r\n",
      "DEPTH cm - 2 BU - NONE",
      "DEPTH cm - 2 BU - NONE#x\n",
      "DEPTH cm - 2 BU - NONE #x\n",
      "DEPTH cm - 2 BU -  NONE\n",
      "DEPTH cm - 2 BU NONE\n",
      "DEPTH cm-2 BU - NONE\n",
      "DEPTH\tcm - 2 BU - NONE\n",
      "DEPTH cm - 2 BU -\tNONE\n",
      "DEPTH cm - 2 BU - NONE\t\n",
      " DEPTH cm - 2 BU - NONE\n",
      "      NONE\n",
      "      NONE\r\n\n",
      "a b c d e f NONE\n",
      "a b c d e NONE\n",
      "a b c d e f g NONE\n",
      "D c - 2 BU - OPTIC2\n",
      "D c - 2 BU - COUNT NONE\n",
      "D c - 2 BU - NONE NONE\n",
  };
  for (const std::string& line : lines) {
    // The head is a record in its own right, so the table holds one record before the line under
    // test is counted.
    const std::string definition = kBinaryHead + line;
    const testing::TempDir dir;
    const std::string path = dir.file("instrument.def");
    testing::writeFile(path, definition);
    // Binary mode keeps "\r\n" as written. Text mode would turn it into "\n" on Windows, and the
    // reader would then see other bytes than the check does.
    FileHandle stream(std::fopen(path.c_str(), "rb"));
    ASSERT_TRUE(stream);
    // A new table for each line, so that its count speaks of this definition alone.
    auto table = std::make_unique<FieldTable>();
    testing::CapturingReporter reporter;
    // What the reader reports is not looked at here; only the number of records it stores matters.
    readDefinitionFile(stream.get(), *table, '#', reporter);
    // 1 means that only the head was stored; a line taken as a field makes it 2.
    const bool passedOver = table->count == 1;
    const DefinitionCheck check = checkDefinitionText(definition, '#', ',');
    // PrintToString shows tabs and line ends as escapes, which are the only difference between
    // some of the entries.
    EXPECT_EQ(check.warnings.size(), passedOver ? 1u : 0u) << ::testing::PrintToString(line);
  }
}

TEST(DefinitionCheckTest, KeepsAHundredWarningsAndCountsTheRest) {
  std::string definition = kBinaryHead;
  // Five tokens instead of seven, so each of the 250 lines is passed over and draws exactly one
  // warning.
  for (int line = 0; line < 250; ++line) definition += "DEPTH cm 2 BU NONE\n";
  const DefinitionCheck check = checkDefinitionText(definition, '#', ',');
  ASSERT_EQ(check.warnings.size(), kMaxDefinitionWarnings);
  EXPECT_EQ(check.warnings.back().line, 101);
  EXPECT_EQ(check.warningsLeftOut, 150u);
}

TEST(DefinitionCheckTest, StreamGivesWhatTheTextGives) {
  // Covers what could differ between the two sources: "\r\n", a line longer than one piece of 1021
  // characters, and an end without a line end, right after a zero byte. That byte is added as a
  // one-character string because appending "\0" as a literal would add nothing.
  const std::string definition = kBinaryHead + "DEPTH cm - 2 BX - NONE\r\n" +
                                 std::string(3000, 'y') + "\nA B NONE" + std::string(1, '\0');
  const testing::TempDir dir;
  const std::string path = dir.file("instrument.def");
  testing::writeFile(path, definition);
  // Opened in binary mode so that the stream gives the same bytes as `definition`.
  FileHandle stream(std::fopen(path.c_str(), "rb"));
  ASSERT_TRUE(stream);
  const DefinitionCheck fromStream = checkDefinitionStream(stream.get(), '#', ',');
  const DefinitionCheck fromText = checkDefinitionText(definition, '#', ',');
  // The encoding, then the zero byte and the short line on line 4.
  ASSERT_EQ(fromStream.warnings.size(), 3u);
  // Both counts are asserted before the loop, which indexes the two lists up to 3.
  ASSERT_EQ(fromText.warnings.size(), 3u);
  for (std::size_t index = 0; index < 3; ++index) {
    EXPECT_EQ(fromStream.warnings[index].line, fromText.warnings[index].line);
    // Compares the full text, not phrases: both entry points share the same checker, so even the
    // wording must agree.
    EXPECT_EQ(fromStream.warnings[index].text, fromText.warnings[index].text);
  }
  EXPECT_EQ(fromText.warnings[1].line, 4);
  EXPECT_EQ(fromText.warnings[2].line, 4);
}

}  // namespace
}  // namespace plenvik
