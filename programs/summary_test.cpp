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
  stats.framesWithWrongFieldCount = 3;
  stats.fieldsExpected = 5;
  stats.wrongFieldCountsSeen = {{4, 2}, {7, 1}};
  stats.bytesRead = 1234;
  stats.bytesWritten = 99;
  EXPECT_EQ(formatSummary(stats, "log.raw", 0.0125),
            "plenvik: summary for 'log.raw'\n"
            "  instrument:                     delimited text\n"
            "  frames converted:               4\n"
            "  header without terminator:      1\n"
            "  frames with a blank or tab:     2\n"
            "  frames with wrong field count:  3 (expected 5 fields; seen 4 in 2, 7 in 1)\n"
            "  bytes read:                     1234\n"
            "  bytes written:                  99\n"
            "  time:                           0.013 s\n");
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
  EXPECT_EQ(summary.find("terminator"), std::string::npos);
}

}  // namespace
}  // namespace plenvik::cli
