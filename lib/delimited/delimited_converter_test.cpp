/*
 * Runs whole raw logs through the converter into a text column sink and compares the bytes that
 * come out. One helper builds a field table with a given number of value records, another does the
 * begin, convert and finish steps, and most tests are an input and its expected text. Larger logs
 * and the statistics have tests of their own.
 */
#include "delimited/delimited_converter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "sinks/text_column_sink.h"
#include "testing/test_support.h"

namespace plenvik {
namespace {

using namespace std::string_literals;

// A delimited instrument with header HDR and `fields` value records.
FieldTable instrument(int fields, const std::string& header = "HDR") {
  // The first line makes the instrument record, whose second text is the header that frames begin
  // with; an empty `header` leaves that text empty.
  std::vector<std::string> lines{"VLF_INSTRUMENT " + header + " a 0 AS b NONE"};
  for (int index = 0; index < fields; ++index) {
    // Appended piece by piece: GCC 12 takes "literal" + std::string for a
    // copy between overlapping bytes and warns (-Wrestrict), falsely.
    std::string line = "F";
    line += std::to_string(index);
    line += " x a 0 AS b NONE";
    lines.push_back(line);
  }
  return testing::tableOf(lines);
}

// Converts `raw` with commas and CR LF and returns the sink's output. Counts go to `stats` if
// given, else to a local that is dropped.
std::string convert(const FieldTable& table, std::string_view raw,
                    ConversionStats* stats = nullptr) {
  ConversionStats local;
  return testing::convertBytes(raw, [&](std::FILE* rawFile, std::FILE* outFile) {
    TextColumnSink sink(outFile);
    const Description description = delimitedDescription(table);
    // The converter calls neither begin nor finish, so both are done here.
    sink.begin(description);
    // Thread count 0 means one per core, so a log larger than one piece may be converted in pieces
    // while the short cases stay on one thread.
    EXPECT_EQ(convertDelimitedFrames(delimitedFrameFormat(table, ',', "\r\n", LineEnd::kCrLf),
                                     description, rawFile, sink, {}, 0, stats ? *stats : local),
              ScanOutcome::kScanned);
    EXPECT_TRUE(sink.finish(description, true));
  });
}

struct FrameCase {
  const char* label;
  int fields;
  std::string raw;
  std::string expected;
};

// GoogleTest finds this by its name and prints the label in place of the raw bytes of the case.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.label; }

class DelimitedFramesTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(DelimitedFramesTest, WritesOneLinePerAcceptedFrame) {
  const FrameCase& c = GetParam();
  EXPECT_EQ(convert(instrument(c.fields), c.raw), c.expected);
}

// MixedLog shows the rules together: the junk line has no header, the next two frames give lines,
// "HDR,1, 2,3" holds a blank, "HDR,1,2" is a field short and the last frame lacks its terminator.
// InstrumentRecordAlone expects no fields, so "HDR" and "HDRx" each give an empty line while
// "HDR,1" has one field too many. Texts with a zero byte need the s suffix to keep what follows
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, DelimitedFramesTest,
    ::testing::Values(
        FrameCase{"ZeroAndTextBecomeZeroText", 3, "HDR,1.5,0,abc\r\n", "1.5 0.0 0.0\r\n"},
        FrameCase{"ValuesGoOutAsText", 3, "HDR,4e2,+1.50,7x\r\n", "4e2 +1.50 7x\r\n"},
        FrameCase{"SignedZeros", 3, "HDR,-0,+0.000,0e5\r\n", "0.0 0.0 0.0\r\n"},
        FrameCase{"EmptyFields", 3, "HDR,2,,\r\n", "2 0.0 0.0\r\n"},
        FrameCase{"TextAfterHeaderDropped", 3, "HDRX99,1,2,3\r\n", "1 2 3\r\n"},
        FrameCase{"HeaderMidLine", 3, "xxHDR,1,2,3\r\n", "1 2 3\r\n"},
        FrameCase{"MixedLog", 3,
                  "junk\r\nHDR,1.5,0,abc\r\nxxHDR,2,,-0\r\nHDR,1, 2,3\r\nHDR,1,2\r\nHDR,7,8,9",
                  "1.5 0.0 0.0\r\n2 0.0 0.0\r\n"},
        FrameCase{"TabSkipsFrame", 3, "HDR,1,\t2,3\r\nHDR,4,5,6\r\n", "4 5 6\r\n"},
        // A line break inside a frame would break its line of column text.
        FrameCase{"LoneCarriageReturnGivesNoLine", 3, "HDR,1,2,3\r\r\nHDR,4,5,6\r\n", "4 5 6\r\n"},
        FrameCase{"LineFeedInsideGivesNoLine", 3, "HDR,1,2\n3\r\nHDR,4,5,6\r\n", "4 5 6\r\n"},
        FrameCase{"LineBreakAfterZeroByteIsNoText", 3, "HDR,1,2,3\0\n\r\n"s, "1 2 3\r\n"},
        FrameCase{"MissingTerminatorRunsOn", 3, "HDR,1,2HDR,3\r\n", "1 2HDR 3\r\n"},
        FrameCase{"ZeroByteEndsText", 3, "HDR,1,2,3\0,4\r\n"s, "1 2 3\r\n"},
        FrameCase{"ZeroByteBeforeBlank", 3, "HDR,1,2,3\0 x\r\n"s, "1 2 3\r\n"},
        FrameCase{"OneField", 1, "HDR,5\r\n", "5\r\n"},
        FrameCase{"TooFewFields", 3, "HDR,1,2\r\n", ""},
        FrameCase{"TooManyFields", 3, "HDR,1,2,3,4\r\n", ""},
        FrameCase{"InstrumentRecordAlone", 0, "HDR\r\nHDR,1\r\nHDRx\r\n", "\r\n\r\n"},
        FrameCase{"Empty", 3, "", ""}, FrameCase{"NoHeader", 3, "HDX,1,2,3\r\n", ""},
        FrameCase{"HeaderIsCaseSensitive", 3, "hdr,1,2,3\r\n", ""},
        FrameCase{"EndsOnLastByte", 3, "HDR,1,2,3\r\n", "1 2 3\r\n"},
        FrameCase{"TerminatorCutShort", 3, "HDR,1,2,3\r", ""},
        FrameCase{"HeaderWithoutTerminatorEndsScan", 3, "HDR,1\nHDR,2,3,4", ""},
        FrameCase{"OtherNotations", 3, "HDR,inf,nan,0x1A\r\nHDR,0x0,-nan,0x\r\n",
                  "inf nan 0x1A\r\n0.0 -nan 0.0\r\n"}),
    testing::CaseLabel());

// With 1023 columns and 1030 values, the first 1022 fields split as usual and the last one keeps
// its commas: "1023,1024" and so on up to 1030. The frame thus counts as having the expected 1023
// fields.
TEST(DelimitedFramesTest, FieldsBeyond1023RunToTheEndOfTheFrame) {
  std::string raw = "HDR";
  for (int value = 1; value <= 1030; ++value) {
    raw += ',';
    raw += std::to_string(value);
  }
  raw += "\r\n";
  std::string expected;
  for (int value = 1; value <= 1022; ++value) expected += std::to_string(value) + " ";
  for (int value = 1023; value <= 1030; ++value) {
    expected += std::to_string(value) + (value < 1030 ? "," : "\r\n");
  }
  EXPECT_EQ(convert(instrument(1023), raw), expected);
}

// The second line would be a complete frame if an empty header matched at its start.
TEST(DelimitedFramesTest, EmptyHeaderFindsNothing) {
  EXPECT_EQ(convert(instrument(3, ""), "HDR,1,2,3\r\n,1,2,3\r\n"), "");
}

TEST(DelimitedFramesTest, FramesAcrossWindowBoundariesAndHugeFrames) {
  // Frames that straddle the read window and a single frame larger than it
  // convert exactly as when the log fits at once.
  std::string raw;
  std::string expected;
  // Each line has its header after "zz,". Index 5 gives "zz,HDR,5,0,15" and expects "5 0.0 15";
  // index 0 is a case apart, since all three of its fields read as zero.
  for (int index = 0; raw.size() < (std::size_t{20} << 20); ++index) {
    raw += "zz,HDR,";
    raw += std::to_string(index) + ",0," + std::to_string(index * 3) + "\r\n";
    const std::string value = index == 0 ? "0.0" : std::to_string(index);
    expected += value + " 0.0 " + (index == 0 ? "0.0" : std::to_string(index * 3)) + "\r\n";
  }
  // A field of 3 MiB is still within the longest frame allowed, so it must come out whole.
  const std::string bigField(std::size_t{3} << 20, '7');
  raw += "HDR,1," + bigField + ",2\r\n";
  expected += "1 " + bigField + " 2\r\n";
  // Longer than a frame may be: passed over, and what follows converts.
  raw += "HDR,1," + std::string(std::size_t{19} << 20, '7') + ",2\r\nHDR,1,2,3\r\n";
  expected += "1 2 3\r\n";
  raw += "HD";  // a partial header at the very end
  ConversionStats stats;
  EXPECT_TRUE(testing::sameBytes(convert(instrument(3), raw, &stats), expected));
  // The cut-off "HD" counts as read too, though it belongs to no frame.
  EXPECT_EQ(stats.bytesRead, raw.size());
  EXPECT_EQ(stats.framesTooLong, 1u);
}

TEST(DelimitedFramesTest, CountsWhyFramesWereSkipped) {
  ConversionStats stats;
  // Of the ten frames, the first converts, two hold a blank or a tab, two hold a line break, four
  // have the wrong number of fields and the last has no terminator.
  convert(instrument(3),
          "HDR,1,2,3\r\nHDR,1, 2,3\r\nHDR,1\t,2,3\r\nHDR,1\r\nHDR,1,2,3,4\r\nHDR,1\r\n"
          // A line break counts before a blank or a wrong number of fields.
          "HDR,1\r,2,3\r\nHDR,1 \n\r\nHDR" +
              std::string(2000, ',') + "\r\nHDR,9",
          &stats);
  EXPECT_EQ(stats.framesConverted, 1u);
  EXPECT_EQ(stats.framesWithBlankOrTab, 2u);
  // "HDR,1 \n" also has a blank and too few fields, but each frame is counted under one reason.
  EXPECT_EQ(stats.framesWithLineBreak, 2u);
  // These are the frames with 1, 4, 1 and 2000 fields.
  EXPECT_EQ(stats.framesWithWrongFieldCount, 4u);
  EXPECT_EQ(stats.wrongFieldCountsSeen.at(1), 2u);
  EXPECT_EQ(stats.wrongFieldCountsSeen.at(4), 1u);
  // All its fields, beyond the most a frame can give.
  EXPECT_EQ(stats.wrongFieldCountsSeen.at(2000), 1u);
  // "HDR,9" has too few fields as well, but without its end it is counted here and not among the
  // wrong counts.
  EXPECT_EQ(stats.headersWithoutTerminator, 1u);
}

}  // namespace
}  // namespace plenvik
