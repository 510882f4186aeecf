/*
 * Checks when lineEndHint gives a hint and how the user sees it. Each case pairs hand-made
 * conversion counts with the first bytes of a log, and a single parameterized test passes both to
 * lineEndHint. A hint it returns goes through warningMessage, so the expected text is the whole
 * message.
 */
#include "driver/line_end_hint.h"

#include <gtest/gtest.h>

#include <ostream>

#include "testing/test_support.h"

namespace plenvik {
namespace {

struct HintCase {
  const char* label;
  ConversionStats stats;
  std::string_view logStart;
  const char* hint;  // nullptr for none
};

void PrintTo(const HintCase& c, std::ostream* os) { *os << c.label; }

// The last two counts default to zero because either one above zero rules the hint out:
// delimited(0, 1, 1) gives none.
ConversionStats delimited(std::uint64_t converted, std::uint64_t withoutTerminator,
                          std::uint64_t blankOrTab = 0, std::uint64_t wrongCount = 0) {
  ConversionStats stats;
  stats.instrument = InstrumentKind::kDelimited;
  stats.framesConverted = converted;
  stats.headersWithoutTerminator = withoutTerminator;
  stats.framesWithBlankOrTab = blankOrTab;
  stats.framesWithWrongFieldCount = wrongCount;
  return stats;
}

// Keeps counts that would allow a hint, so that the instrument kind alone rules it out.
ConversionStats binary() {
  ConversionStats stats = delimited(0, 3);
  stats.instrument = InstrumentKind::kBinary;
  return stats;
}

class LineEndHintTest : public ::testing::TestWithParam<HintCase> {};

TEST_P(LineEndHintTest, NamesLineFeedEndsOnlyWhenNoFrameHadCrLf) {
  const HintCase& c = GetParam();
  const auto hint = lineEndHint(c.stats, c.logStart, "log.raw");
  if (c.hint == nullptr) {
    // The message dereferences the hint only when the check fails, which is when there is one.
    EXPECT_FALSE(hint) << *hint;
  } else {
    // Must end the test on failure, since the next check dereferences the hint.
    ASSERT_TRUE(hint);
    // As the command line words it, with its own option.
    EXPECT_EQ(warningMessage({WarningKind::kLineEnd, "log.raw", 0, *hint}, "--line-end=lf") + "\n",
              c.hint);
  }
}

// Each case without a hint breaks just one condition and meets the others, so a dropped condition
// fails its own case.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineEndHintTest,
    ::testing::Values(
        HintCase{"LineFeedEnds", delimited(0, 1), "$W,1,2\n$W,3,4\n$W,5,6\n",
                 "plenvik: no frame converted: no frame header in 'log.raw' has CR LF after "
                 "it, and the log's lines seem to end in LF alone; --line-end=lf reads such "
                 "logs\n"},
        // A log that only lacks its last line end is no log of LF ends.
        HintCase{"NoLineFeedAtAll", delimited(0, 1), "$W,1,2", nullptr},
        HintCase{"SomeFramesConverted", delimited(2, 1), "$W,1,2\r\n$W,3,4\n", nullptr},
        HintCase{"FramesPassedOverHadCrLf", delimited(0, 1, 1), "$W 1\r\n$W,3\n", nullptr},
        HintCase{"WrongCountsHadCrLf", delimited(0, 1, 0, 1), "$W,1\r\n$W,3\n", nullptr},
        HintCase{"NoHeaderFound", delimited(0, 0), "junk\n", nullptr},
        HintCase{"BinaryInstrument", binary(), "\n", nullptr}),
    testing::CaseLabel());

}  // namespace
}  // namespace plenvik
