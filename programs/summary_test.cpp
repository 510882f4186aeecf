/*
 * Checks formatSummary() on stats filled in by hand, with no conversion run. One test compares a
 * whole summary, so labels, order and padding are all fixed there; the others search for single
 * lines, covering very long values and the choice of lines by instrument.
 */
#include "summary.h"

#include <gtest/gtest.h>

namespace plenvik::cli {
namespace {

TEST(SummaryTest, DelimitedCountsWithTheFieldCountsSeen) {
  ConversionStats stats;
  stats.instrument = InstrumentKind::kDelimited;
  stats.framesConverted = 4;
  stats.headersWithoutTerminator = 1;
  stats.framesWithBlankOrTab = 2;
  stats.framesWithLineBreak = 6;
  stats.framesWithWrongFieldCount = 3;
  stats.fieldsExpected = 5;
  // Two frames with 4 fields and one with 1030 add up to the 3 wrong frames set above.
  stats.wrongFieldCountsSeen = {{4, 2}, {1030, 1}};
  stats.framesTooLong = 8;
  stats.bytesRead = 1234;
  stats.bytesWritten = 99;
  EXPECT_EQ(formatSummary(stats, "log.raw", 0.0125),
            "plenvik: summary for 'log.raw'\n"
            "  instrument:                     delimited text\n"
            "  frames converted:               4\n"
            "  header without terminator:      1\n"
            "  frames with a blank or tab:     2\n"
            "  frames with a CR or LF inside:  6\n"
            "  frames with wrong field count:  3 (expected 5 fields; seen 4 in 2, 1030 in 1)\n"
            "  frames longer than 4 MiB:       8\n"
            "  bytes read:                     1234\n"
            "  bytes written:                  99\n"
            "  time:                           0.013 s\n");
}

// Every field count a frame can have, each seen once: the line runs to many
// kilobytes and must come out whole, ended by its line feed.
TEST(SummaryTest, WrongFieldCountLineOfAnyLength) {
  ConversionStats stats;
  stats.instrument = InstrumentKind::kDelimited;
  stats.fieldsExpected = 1;
  std::string seen;
  // Starts at 2 because 1 is the expected count, which leaves the 1022 counts that the line must
  // report.
  for (std::int64_t fields = 2; fields <= 1023; ++fields) {
    stats.wrongFieldCountsSeen[fields] = 1;
    seen += (fields == 2 ? "" : ", ") + std::to_string(fields) + " in 1";
  }
  stats.framesWithWrongFieldCount = stats.wrongFieldCountsSeen.size();
  const std::string summary = formatSummary(stats, "log.raw", 0.5);
  // The start of the next line is part of the searched text, so a cut list or a missing line feed
  // fails the test.
  const std::string line = "  frames with wrong field count:  1022 (expected 1 fields; seen " +
                           seen + ")\n  frames longer than 4 MiB:";
  EXPECT_NE(summary.find(line), std::string::npos) << summary;
}

TEST(SummaryTest, LongPathAndDurationPrintWhole) {
  ConversionStats stats;
  const std::string path(600, 'p');
  const std::string summary = formatSummary(stats, path, 1e300);
  // rfind() with position 0 can match only at the start, so this checks that the summary begins
  // with the whole title.
  EXPECT_EQ(summary.rfind("plenvik: summary for '" + path + "'\n", 0), 0u);
  // 1e300 prints as 301 digits before the point.
  const std::string timeLine = summary.substr(summary.find("  time:"));
  // 34 is the indent of 2, the label column of 31 and one blank; 7 is ".000 s" with its line feed.
  EXPECT_EQ(timeLine.size(), 34 + 301 + 7) << timeLine;
  EXPECT_TRUE(timeLine.ends_with(".000 s\n")) << timeLine;
}

TEST(SummaryTest, BinaryCountsOnlyWhatBinaryLogsHave) {
  ConversionStats stats;
  stats.instrument = InstrumentKind::kBinary;
  stats.framesConverted = 2;
  stats.headersTooCloseToEnd = 1;
  stats.checksumMismatches = 1;
  const std::string summary = formatSummary(stats, "b.raw", 1.0);
  EXPECT_NE(summary.find("  headers too close to the end:   1\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("  checksum mismatches:            1\n"), std::string::npos) << summary;
  // The missing terminator count is one of the delimited text lines, so its label must not appear
  // for a binary log, not even with a zero.
  EXPECT_EQ(summary.find("terminator"), std::string::npos);
}

}  // namespace
}  // namespace plenvik::cli
