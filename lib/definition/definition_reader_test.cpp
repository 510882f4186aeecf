/*
 * Feeds small definition texts through a temporary stream to the reader and compares the resulting
 * table, written out as text, and the captured error output with what is expected. The `read`
 * helpers do the stream work and `tableText` makes the comparable form, so a case is little more
 * than an input string and its expected strings. Two tests go below the reader and check the byte
 * source and its whole pieces against the original text and against byte-by-byte splitting. The
 * last one sends a table on to the table file writer.
 */
#include "plenvik/definition_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "definition/field_table_file.h"
#include "plenvik/definition_lines.h"
#include "testing/test_support.h"

namespace plenvik {
namespace {

using namespace std::string_literals;
using testing::CapturingReporter;

// The table as the table file shows it: one tab-separated line per record.
std::string tableText(const FieldTable& table) {
  std::string text;
  for (std::int32_t index = 0; index < table.count; ++index) {
    const FieldDef& r = table.records[index];
    // The kind is left out of this loop because it ends the line: six members get a tab after
    // them, the seventh a line feed.
    for (const auto* member : {&r.name, &r.ident, &r.aux1, &r.sizeText, &r.encoding, &r.aux2}) {
      text += std::string(textOf(*member)) + "\t";
    }
    text += std::string(textOf(r.kind)) + "\n";
  }
  return text;
}

// Writes the definition with its explicit size, so that zero bytes inside it reach the reader. The
// rewind must stand between writing and reading: without it the reader would start at the end of
// the data and find nothing.
FieldTable read(const std::string& definition, Reporter& reporter) {
  std::FILE* stream = std::tmpfile();
  std::fwrite(definition.data(), 1, definition.size(), stream);
  std::rewind(stream);
  FieldTable table;
  table.count = 99;  // whatever was there before must not matter
  readDefinitionFile(stream, table, '#', reporter);
  std::fclose(stream);
  return table;
}

// For tests that look only at the table; messages are dropped, so a test of error output must use
// the other overload.
FieldTable read(const std::string& definition) {
  SilentReporter silent;
  return read(definition, silent);
}

struct DefinitionCase {
  const char* label;
  std::string definition;
  std::string expectedTable;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its label instead
// of dumping the bytes of the struct.
void PrintTo(const DefinitionCase& c, std::ostream* os) { *os << c.label; }

class DefinitionReaderTest : public ::testing::TestWithParam<DefinitionCase> {};

// The empty error output matters as much as the table: a line that is no field is passed over
// without a message.
TEST_P(DefinitionReaderTest, AcceptsExactlyTheFieldLines) {
  CapturingReporter streams;
  EXPECT_EQ(tableText(read(GetParam().definition, streams)), GetParam().expectedTable);
  EXPECT_EQ(streams.err(), "");
}

const std::string kRecord = "A\tB\tC\t4\tBU\tD\tNONE\n";

// The line is split at its first six blanks and the rest must be exactly a kind. "A  C 4 BU D
// NONE" gives an empty second token and still fits, while in "A  C 4 BU D E NONE" the seventh
// token becomes "E NONE" and the line is passed over. A blank before the comment leaves "NONE ",
// which is no kind either. In the tab case the first token is "A\tX", so its expected line shows
// eight columns for seven tokens.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefinitionReaderTest,
    ::testing::Values(
        DefinitionCase{"Empty", "", ""}, DefinitionCase{"LineFeed", "A B C 4 BU D NONE\n", kRecord},
        DefinitionCase{"CrLf", "A B C 4 BU D NONE\r\n", kRecord},
        DefinitionCase{"ManyCarriageReturns", "A B C 4 BU D NONE\r\r\r\n", kRecord},
        DefinitionCase{"NoLineEnd", "A B C 4 BU D NONE", kRecord},
        DefinitionCase{"AllKinds", "A B C 4 BU D COUNT\nA B C 4 BU D OPTIC2\n",
                       "A\tB\tC\t4\tBU\tD\tCOUNT\nA\tB\tC\t4\tBU\tD\tOPTIC2\n"},
        DefinitionCase{"CommentLine", "# A B C 4 BU D NONE\n", ""},
        DefinitionCase{"CommentAfterKind", "A B C 4 BU D NONE# note\n", kRecord},
        DefinitionCase{"BlankBeforeComment", "A B C 4 BU D NONE # note\n", ""},
        DefinitionCase{"CommentCutsToken", "A B#C 4 BU D NONE\n", ""},
        DefinitionCase{"OtherKind", "A B C 4 BU D DELIMITER\n", ""},
        DefinitionCase{"KindInOtherCase", "A B C 4 BU D none\n", ""},
        DefinitionCase{"KindThenBlank", "A B C 4 BU D NONE \n", ""},
        DefinitionCase{"KindThenWord", "A B C 4 BU D NONE X\n", ""},
        DefinitionCase{"RateLine", "RATE B C 4 BU D NONE\n", ""},
        DefinitionCase{"DataRateLine", "DATARATE B C 4 BU D NONE\n", ""},
        DefinitionCase{"NotQuiteRate", "RATES B C 4 BU D NONE\n", "RATES\tB\tC\t4\tBU\tD\tNONE\n"},
        DefinitionCase{"DoubleBlankGivesEmptyToken", "A  C 4 BU D NONE\n",
                       "A\t\tC\t4\tBU\tD\tNONE\n"},
        DefinitionCase{"DoubleBlankShiftsKind", "A  C 4 BU D E NONE\n", ""},
        DefinitionCase{"EmptyTokens", "AAAAAAA      NONE\n", "AAAAAAA\t\t\t\t\t\tNONE\n"},
        DefinitionCase{"TabIsNoSeparator", "A\tX B C 4 BU D NONE\n",
                       "A\tX\tB\tC\t4\tBU\tD\tNONE\n"},
        DefinitionCase{"FewerThanSixBlanks", "AAAAAAAAAAAAAAAAA NONE\n", ""}),
    testing::CaseLabel());

TEST(DefinitionReaderTest, LengthTestCountsLineEnds) {
  // Six blanks and "NONE" take 10 characters; two one-letter tokens make 12.
  const std::string visible12 = "a b     NONE";
  ASSERT_EQ(visible12.size(), 12u);
  // Both lines split into the same seven tokens, so length alone decides: 12 + 2 = 14 characters
  // reach the minimum, 12 + 1 = 13 do not.
  EXPECT_EQ(read(visible12 + "\r\n").count, 1);
  EXPECT_EQ(read(visible12 + "\n").count, 0);
}

TEST(DefinitionReaderTest, OverflowReportedOncePerExtraLine) {
  // A table exactly full, one record too many, and several too many.
  for (const int lines : {1024, 1025, 1030}) {
    std::string definition;
    // Appended piece by piece: GCC 12 takes "literal" + std::string for a
    // copy between overlapping bytes and warns (-Wrestrict), falsely.
    for (int index = 0; index < lines; ++index) {
      definition += 'F';
      definition += std::to_string(index);
      definition += " B C 4 BU D NONE\n";
    }
    CapturingReporter streams;
    const FieldTable table = read(definition, streams);
    EXPECT_EQ(table.count, 1024);
    // The last slot keeps the record that filled it, so extra records are dropped and do not
    // overwrite it.
    EXPECT_EQ(textOf(table.records[1023].name), "F1023");
    std::string expected;
    // With 1024 lines this loop adds nothing and no message may appear; with 1030 it expects six.
    for (int index = 1024; index < lines; ++index)
      expected += "plenvik: Error: Fields in frame exceed maximum.\n";
    EXPECT_EQ(streams.err(), expected) << lines;
  }
}

TEST(DefinitionReaderTest, LongLineIsHandledInPiecesOf1021) {
  // The first piece ends after 1021 characters; the rest is a line of its own.
  const std::string padding(1021, 'x');
  EXPECT_EQ(tableText(read(padding + "A B C 4 BU D NONE\n")), kRecord);
  // Here the first piece also takes "A ", so the second starts at "B C 4 BU D NONE", which has
  // only five blanks and is no record.
  EXPECT_EQ(read(std::string(1019, 'x') + "A B C 4 BU D NONE\n").count, 0);
}

// The stream is read in chunks: every byte comes as std::fgetc gives it, on
// both sides of a chunk's end, high bytes not taken for the end, and a
// record that straddles a chunk's end is read.
TEST(DefinitionReaderTest, StreamBytesGiveWhatFgetcGivesAcrossChunks) {
  for (const std::size_t size : {0, 1, 4095, 4096, 4097, 8192, 10000}) {
    std::string text;
    // As 131 is odd, every run of 256 bytes holds each byte value once, among them 0 and 0xff,
    // which as a signed char would equal the usual EOF.
    for (std::size_t at = 0; at < size; ++at) text += static_cast<char>(at * 131 % 256);
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::fwrite(text.data(), 1, text.size(), stream);
    std::rewind(stream);
    DefinitionStreamBytes bytes(stream);
    std::string got;
    // The byte stays an int until it has been compared with EOF; narrowing it first would end the
    // loop at a 0xff byte.
    for (int byte; (byte = bytes()) != EOF;) got += static_cast<char>(byte);
    // Asking again after the end must still give EOF.
    EXPECT_EQ(bytes(), EOF) << size;
    std::fclose(stream);
    EXPECT_TRUE(testing::sameBytes(got, text)) << size;
  }
  for (const std::size_t before : {4080, 4090, 4095, 4096}) {
    // The comment line takes `before` bytes with its line feed, so the 18-byte record starts at
    // that offset: from 4080 it runs to 4097, across 4096. The filler is '#' throughout, so each
    // 1021-character piece of that long line is again a comment.
    const std::string definition = std::string(before - 1, '#') + "\n" + "A B C 4 BU D NONE\n";
    EXPECT_EQ(tableText(read(definition)), kRecord) << before;
  }
}

// Whole pieces from the stream are the pieces that its bytes one at a time
// give: lines of every length around the piece's limit and the chunk's end,
// line feeds as a chunk's last and first byte, zero bytes and comments, a
// last line without its line feed.
TEST(DefinitionReaderTest, StreamPiecesAreThePiecesOfItsBytes) {
  using Piece = std::tuple<std::int64_t, std::string, std::size_t>;
  const auto pieces = [](auto&& source) {
    std::vector<Piece> got;
    forEachDefinitionLine(source, '#',
                          [&](std::int64_t lineNumber, std::string_view line, std::size_t zeroAt) {
                            // The piece is copied into the tuple, since the view need not outlive
                            // the callback.
                            got.emplace_back(lineNumber, std::string(line), zeroAt);
                          });
    return got;
  };
  std::vector<std::string> texts;
  std::string lines;
  // 13 and 14 lie around the shortest accepted length, 1021 and 2042 are one and two full pieces.
  // All lines go into one text, so the line numbers must also stay right after a line that took
  // several pieces.
  for (const std::size_t length : {0, 1, 13, 14, 1019, 1020, 1021, 1022, 2042, 2043, 3000}) {
    lines += std::string(length, 'x') + "\n";
  }
  texts.push_back(lines);
  for (const std::size_t feedAt : {4094, 4095, 4096, 4097, 8191}) {
    texts.push_back(std::string(feedAt, 'y') + "\nA B C 4 BU D NONE\n" + std::string(5000, 'z'));
  }
  // The `s` suffix keeps what follows the zero byte; as a plain C string the text would end at "A
  // B".
  texts.push_back("A B\0C 4 BU D NONE # note\r\n\n\nA B C 4 BU D NONE"s);
  texts.push_back(std::string(4096, '\n'));
  texts.push_back("");
  for (const std::string& text : texts) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::fwrite(text.data(), 1, text.size(), stream);
    std::rewind(stream);
    DefinitionStreamBytes bytes(stream);
    const std::vector<Piece> whole = pieces(bytes);
    std::fclose(stream);
    std::size_t position = 0;
    // This source can only give single bytes, so it serves as the reference for the whole pieces.
    // The cast gives byte values as std::fgetc does, never negative.
    const std::vector<Piece> oneByOne = pieces([&] {
      return position < text.size() ? static_cast<unsigned char>(text[position++]) : EOF;
    });
    // Line number, text and zero byte position are all compared.
    EXPECT_EQ(whole, oneByOne) << text.size();
  }
}

struct LongTokenCase {
  const char* label;
  std::string definition;
  std::string expectedTable;
  std::string expectedErr;
};

void PrintTo(const LongTokenCase& c, std::ostream* os) { *os << c.label; }

class LongTokenTest : public ::testing::TestWithParam<LongTokenCase> {};

// A long token is cut, not its line dropped, so that every later field of a
// binary frame keeps its place.
TEST_P(LongTokenTest, IsCutKeepingTheLineNamedInTheMessage) {
  CapturingReporter streams;
  EXPECT_EQ(tableText(read(GetParam().definition, streams)), GetParam().expectedTable);
  EXPECT_EQ(streams.err(), GetParam().expectedErr);
}

const std::string kLongTokenLine2 =
    "plenvik: Error: Token longer than 15 characters in definition line 2.\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, LongTokenTest,
    ::testing::Values(
        LongTokenCase{"FifteenFits", "I H a 1 AS b NONE\nA FIFTEEN_CHARS_X C 4 BU D NONE\n",
                      "I\tH\ta\t1\tAS\tb\tNONE\nA\tFIFTEEN_CHARS_X\tC\t4\tBU\tD\tNONE\n", ""},
        LongTokenCase{"IdentIsCut", "I H a 1 AS b NONE\nA SIXTEEN_CHARS_XX C 4 BU D NONE\n",
                      "I\tH\ta\t1\tAS\tb\tNONE\nA\tSIXTEEN_CHARS_X\tC\t4\tBU\tD\tNONE\n",
                      kLongTokenLine2},
        LongTokenCase{"EveryLongTokenIsCut",
                      "I H a 1 AS b NONE\nNNNNNNNNNNNNNNNNN B CCCCCCCCCCCCCCCCCC 4 "
                      "BUUUUUUUUUUUUUUUUU DDDDDDDDDDDDDDDDDDDD NONE\n",
                      "I\tH\ta\t1\tAS\tb\tNONE\nNNNNNNNNNNNNNNN\tB\tCCCCCCCCCCCCCCC\t4\t"
                      "BUUUUUUUUUUUUUU\tDDDDDDDDDDDDDDD\tNONE\n",
                      kLongTokenLine2},
        LongTokenCase{"SizeWithLeadingZerosKeepsItsValue",
                      "I H a 1 AS b NONE\nA B C 0000000000000004 BU D NONE\n",
                      "I\tH\ta\t1\tAS\tb\tNONE\nA\tB\tC\t4\tBU\tD\tNONE\n", kLongTokenLine2},
        LongTokenCase{"SizeReadingTheSameWhenCutIsCut",
                      "I H a 1 AS b NONE\nA B C 4_______________ BU D NONE\n",
                      "I\tH\ta\t1\tAS\tb\tNONE\nA\tB\tC\t4______________\tBU\tD\tNONE\n",
                      kLongTokenLine2},
        LongTokenCase{
            "HugeSizeStaysHuge", "I H a 1 AS b NONE\nA B C -99999999999999999 BU D NONE\n",
            "I\tH\ta\t1\tAS\tb\tNONE\nA\tB\tC\t-99999999999999\tBU\tD\tNONE\n", kLongTokenLine2},
        LongTokenCase{"SignedSizeWithZerosKeepsItsValue",
                      "I H a 1 AS b NONE\nA B C -000000000000002 BU D NONE\n",
                      "I\tH\ta\t1\tAS\tb\tNONE\nA\tB\tC\t-2\tBU\tD\tNONE\n", kLongTokenLine2},
        LongTokenCase{
            "VariableSizeStaysVariable", "I H a 1 AS b NONE\nA B C V000000000000000008 BU D NONE\n",
            "I\tH\ta\t1\tAS\tb\tNONE\nA\tB\tC\tV00000000000000\tBU\tD\tNONE\n", kLongTokenLine2},
        // No part of a header finds its frames: the instrument line is
        // dropped, and the conversion then finds no instrument.
        LongTokenCase{
            "LongHeaderDropsTheInstrumentLine",
            "# instrument\nINSTRUMENT SIXTEEN_CHARS_XX a 16 AS b NONE\nA B C 4 BU D NONE\n",
            "A\tB\tC\t4\tBU\tD\tNONE\n", kLongTokenLine2},
        LongTokenCase{"LongIdentAfterTheInstrumentLineIsCut",
                      "INSTRUMENT H 1 1 AS b NONE\nA SIXTEEN_CHARS_XX C 4 BU D NONE\n",
                      "INSTRUMENT\tH\t1\t1\tAS\tb\tNONE\nA\tSIXTEEN_CHARS_X\tC\t4\tBU\tD\tNONE\n",
                      kLongTokenLine2}),
    testing::CaseLabel());

TEST(DefinitionReaderTest, EmbeddedZeroByteEndsTheLine) {
  // The zero byte follows a complete record here, so only the junk is lost; in the next line it
  // leaves just "A B C 4".
  EXPECT_EQ(tableText(read("A B C 4 BU D NONE\0junk\n"s)), kRecord);
  EXPECT_EQ(read("A B C 4\0 BU D NONE\n"s).count, 0);
}

TEST(FieldTableFileTest, WritesOneTabSeparatedLinePerRecord) {
  testing::TempDir dir;
  const std::string path = dir.file("table.txt");
  // The percent signs would show if a token were ever used as a format string.
  const FieldTable table = read("VLF_INSTRUMENT HDR a 1 AS b NONE\r\nX % %s 2 BU %n COUNT\n");
  CapturingReporter streams;
  EXPECT_TRUE(writeFieldTable(path.c_str(), table, streams));
  std::string expected = "VLF_INSTRUMENT\tHDR\ta\t1\tAS\tb\tNONE\nX\t%\t%s\t2\tBU\t%n\tCOUNT\n";
#if defined(_WIN32)
  expected = "VLF_INSTRUMENT\tHDR\ta\t1\tAS\tb\tNONE\r\nX\t%\t%s\t2\tBU\t%n\tCOUNT\r\n";
#endif
  EXPECT_EQ(testing::readFile(path), expected);
  EXPECT_EQ(streams.err(), "");
}

}  // namespace
}  // namespace plenvik
