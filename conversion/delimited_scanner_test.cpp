// The vector scan and the scan in pieces held against a plain, byte-by-byte
// conversion written from the rules alone.
#include "delimited_scanner.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "delimited_converter.h"
#include "delimited_pieces.h"
#include "test_support.h"
#include "text_column_sink.h"
#include "zero_text.h"

namespace plenvik {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// Caps how many delimiters are counted. A frame with 1063 delimiters is tallied as having 1023,
// and a table of 1023 fields accepts it, its last field then running on to the end of the frame's
// text.
constexpr std::size_t kMaxFields = 1023;

// What both sides of each comparison yield: the converted bytes, and the counts that also tell of
// frames refused without leaving any text.
struct Conversion {
  std::string text;
  ConversionStats stats;
};

// The rules, one byte at a time: a frame runs from a header to the first
// terminator at or after it; its text ends at a zero byte; a blank or tab
// refuses it; it needs exactly `fields` delimiters (counted up to kMaxFields).
Conversion plainConversion(std::string_view raw, std::string_view header,
                           std::string_view terminator, char delimiter, std::size_t fields) {
  Conversion result;
  result.stats.fieldsExpected = static_cast<std::int64_t>(fields);
  result.stats.bytesRead = header.empty() ? 0 : raw.size();
  // An empty header would match at every position, so nothing is searched and no byte counts as
  // read.
  if (header.empty()) return result;
  for (std::size_t resume = 0;;) {
    const std::size_t start = raw.find(header, resume);
    if (start == std::string_view::npos) break;
    // The search begins at the header's first byte, not after the header, so a terminator may lie
    // inside it. With "HDR" as both header and terminator the frame is empty and has zero
    // delimiters.
    const std::size_t end = raw.find(terminator, start);
    if (end == std::string_view::npos) {
      // No later header can have a terminator either, because that terminator would also lie after
      // this header. The count therefore never passes one.
      ++result.stats.headersWithoutTerminator;
      break;
    }
    // Going on behind the terminator keeps a second header within the frame from starting a frame
    // of its own: "HDR,1HDR,2\r\n" is one frame with two delimiters.
    resume = end + terminator.size();
    const std::string_view frame = raw.substr(start, end - start);
    std::vector<std::size_t> delimiters;
    std::size_t textLength = frame.size();
    bool blank = false;
    // The walk includes the header, so delimiters inside it count. With the header "H,R" and two
    // fields, "H,R,1" converts to "R 1", while "H,R,1,2" has three delimiters and is refused.
    for (std::size_t at = 0; at < frame.size() && !blank; ++at) {
      const char c = frame[at];
      // Whatever follows a zero byte is ignored, blanks and delimiters included: "HDR,1,2\0 \t,,"
      // still converts to "1 2".
      if (c == '\0') {
        textLength = at;
        break;
      }
      if (c == ' ' || c == '\t') {
        blank = true;
      } else if (c == delimiter && delimiters.size() < kMaxFields) {
        delimiters.push_back(at);
      }
    }
    // Tested before the delimiter count, so a frame with both defects is counted once, as blank.
    if (blank) {
      ++result.stats.framesWithBlankOrTab;
      continue;
    }
    if (delimiters.size() != fields) {
      ++result.stats.framesWithWrongFieldCount;
      ++result.stats.wrongFieldCountsSeen[static_cast<std::int64_t>(delimiters.size())];
      continue;
    }
    std::string line;
    for (std::size_t index = 0; index < delimiters.size(); ++index) {
      const std::size_t begin = delimiters[index] + 1;
      // In "HDR,1,0" the delimiters are at 3 and 5 and the text length is 7, so the fields are
      // [4,5) and [6,7), and the line becomes "1 0.0".
      const std::size_t stop = index + 1 < delimiters.size() ? delimiters[index + 1] : textLength;
      const std::string_view field = frame.substr(begin, stop - begin);
      if (index > 0) line += ' ';
      line += isZeroNumberText(field) ? "0.0"s : std::string(field);
    }
    // With a table of no fields, a frame without delimiters still converts, to an empty line.
    result.text += line + "\r\n";
    ++result.stats.framesConverted;
  }
  return result;
}

// Builds a table whose `fields` entries F0, F1 and so on fix how many delimiters a frame must
// have; the first line carries the header that starts a frame.
FieldTable instrument(std::size_t fields, const std::string& header = "HDR") {
  std::vector<std::string> lines{"VLF_INSTRUMENT " + header + " a 0 AS b NONE"};
  for (std::size_t index = 0; index < fields; ++index) {
    // Appended piece by piece: GCC 12 warns (-Wrestrict), falsely, about
    // "literal" + std::string.
    std::string line = "F";
    line += std::to_string(index);
    line += " x a 0 AS b NONE";
    lines.push_back(std::move(line));
  }
  return testing::tableOf(lines);
}

// One way to run the scan. The label names both the test instance and its failures; engines that
// give no path take kWholeFrames.
struct Engine {
  const char* label;
  ByteScanKernel kernel;
  unsigned workers;
  std::size_t pieceSize;
  DelimitedScanPath path = DelimitedScanPath::kWholeFrames;
};

// Failure messages name the engine.
void PrintTo(const Engine& engine, std::ostream* out) { *out << engine.label; }

// Runs the real conversion from one stream to another and returns what plainConversion returns, so
// that the two can be compared directly. The counts are filled through the reference captured by
// the lambda, and must be complete before the sink is finished with them.
Conversion convertWith(const Engine& engine, const FieldTable& table, std::string_view raw,
                       std::string_view terminator, char delimiter = ',',
                       ConversionOptions options = {}) {
  DelimitedScanTuning tuning;
  tuning.kernel = engine.kernel;
  tuning.workers = engine.workers;
  tuning.pieceSize = engine.pieceSize;
  tuning.path = engine.path;
  Conversion result;
  result.text = testing::convertBytes(raw, [&](std::FILE* rawFile, std::FILE* outFile) {
    TextColumnSink sink(outFile);
    sink.begin(delimitedColumns(table));
    EXPECT_EQ(convertDelimitedFramesTuned(table, rawFile, sink, delimiter, terminator, options,
                                          tuning, result.stats),
              ScanOutcome::kScanned);
    EXPECT_TRUE(sink.finish(result.stats, true));
  });
  return result;
}

::testing::AssertionResult sameConversion(const Conversion& actual, const Conversion& expected) {
  // Differing bytes are reported first, with their own message; the counts are compared only once
  // the text agrees.
  if (auto bytes = testing::sameBytes(actual.text, expected.text); !bytes) return bytes;
  const ConversionStats& a = actual.stats;
  const ConversionStats& e = expected.stats;
  if (a.framesConverted != e.framesConverted || a.framesWithBlankOrTab != e.framesWithBlankOrTab ||
      a.framesWithWrongFieldCount != e.framesWithWrongFieldCount ||
      a.wrongFieldCountsSeen != e.wrongFieldCountsSeen ||
      a.headersWithoutTerminator != e.headersWithoutTerminator || a.bytesRead != e.bytesRead ||
      a.fieldsExpected != e.fieldsExpected) {
    // When all the pairs printed here agree, the difference lies in wrongFieldCountsSeen or
    // fieldsExpected, which are compared but not printed.
    return ::testing::AssertionFailure()
           << "counts differ: converted " << a.framesConverted << "/" << e.framesConverted
           << ", blank " << a.framesWithBlankOrTab << "/" << e.framesWithBlankOrTab
           << ", wrong count " << a.framesWithWrongFieldCount << "/" << e.framesWithWrongFieldCount
           << ", no terminator " << a.headersWithoutTerminator << "/" << e.headersWithoutTerminator
           << ", read " << a.bytesRead << "/" << e.bytesRead;
  }
  return ::testing::AssertionSuccess();
}

std::vector<Engine> engines() {
  constexpr auto kMaskBits = DelimitedScanPath::kMaskBits;
  // The piece sizes 509, 4099 and 5000 are not multiples of 64, so they do not match the 64-byte
  // blocks that blockBoundaries aims at.
  std::vector<Engine> all{
      {"PlainKernelOneThread", ByteScanKernel::kPlain, 1, 0},
      {"Sse2OneThread", ByteScanKernel::kSse2, 1, 0},
      {"Avx2OneThread", ByteScanKernel::kAvx2, 1, 0},
      {"PlainKernelTinyPieces", ByteScanKernel::kPlain, 2, 509},
      {"Sse2SmallPieces", ByteScanKernel::kSse2, 2, 4099},
      {"Avx2ThreeWorkers", ByteScanKernel::kAvx2, 3, 5000},
      {"FastestDefaultPieces", fastestByteScanKernel(), 2, std::size_t{2} << 20},
      {"MaskBitsPlainKernelOneThread", ByteScanKernel::kPlain, 1, 0, kMaskBits},
      {"MaskBitsAvx2OneThread", ByteScanKernel::kAvx2, 1, 0, kMaskBits},
      {"MaskBitsSse2SmallPieces", ByteScanKernel::kSse2, 2, 4099, kMaskBits},
  };
  // Engines whose kernel is reported as not running here are dropped, so the number of test
  // instances depends on the machine.
  std::erase_if(all, [](const Engine& engine) { return !byteScanKernelRuns(engine.kernel); });
  return all;
}

// Logs with many of the bytes that matter, in runs and at random.
std::string randomLog(std::mt19937_64& random, std::size_t fields) {
  // Repeated entries weight the draw: the comma has three chances in 39. The numbers lie close to
  // the edge of the zero test, such as "1e-400", which is too small for a double and reads as
  // zero, or "\v0", a zero behind white space. The zero byte needs the s suffix, since a plain
  // literal would become an empty string.
  static const std::vector<std::string> pieces{
      "HDR", "HDR,", "HD",  ",",    ",",   ",",      "\r\n", "\r\n", "\r", "\n",
      " ",   "\t",   "\0"s, "e",    "E",   "1e-400", "0",    "0.0",  "-0", "+1.5",
      "12",  "7",    "abc", "\xFF", "0x0", "nan",    "-",    "+",    "+0", "-5",
      "\v0", "0.",   ".",   "00.0", "5-",  "0.05",   "-.5",  "+-1",  "\f"};
  std::string log;
  const std::size_t frames = random() % 60;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    switch (random() % 4) {
      case 0: {  // a well formed frame, some of its fields zero
        log += "HDR";
        // Gives one field too few, the right number or one too many: 2, 3 or 4 for a table of
        // three. For a table of none the 1 is not subtracted, because the unsigned result could
        // wrap round.
        const std::size_t count = fields + random() % 3 - (fields > 0 ? 1 : 0);
        for (std::size_t field = 0; field < count; ++field) {
          log += ',';
          log += random() % 4 == 0 ? "0.00"s : std::to_string(random() % 100000);
        }
        log += "\r\n";
        break;
      }
      case 1: {  // a long frame that crosses blocks and pieces
        log += "HDR";
        for (std::size_t field = 0; field < fields; ++field) {
          log += ',';
          // Each field is 0 to 299 copies of one digit from 1 to 9. Length 0 leaves an empty
          // field, which holds no number and so converts to "0.0".
          log.append(random() % 300, static_cast<char>('1' + random() % 9));
        }
        log += "\r\n";
        break;
      }
      default:
        // Half of the rounds end up here. Nothing ensures a header or a line end, so a frame may
        // stay open and swallow what the next rounds append.
        for (std::size_t count = random() % 40; count > 0; --count) {
          log += pieces[random() % pieces.size()];
        }
    }
  }
  return log;
}

class DelimitedEngineTest : public ::testing::TestWithParam<Engine> {};

TEST_P(DelimitedEngineTest, RandomLogsConvertAsThePlainRulesSay) {
  // The fixed seed gives each engine the same logs, so a failing round can be run again and
  // compared between engines.
  std::mt19937_64 random(20261214);
  for (int round = 0; round < 300; ++round) {
    const std::size_t fields = random() % 5;
    const std::string log = randomLog(random, fields);
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(sameConversion(convertWith(GetParam(), instrument(fields), log, "\r\n"),
                               plainConversion(log, "HDR", "\r\n", ',', fields)));
  }
}

// At 3 MiB or more the log is larger than even the 2 MiB pieces of FastestDefaultPieces.
TEST_P(DelimitedEngineTest, LogsLargerThanManyReadsAndPieces) {
  std::mt19937_64 random(7);
  std::string log;
  while (log.size() < (std::size_t{3} << 20)) log += randomLog(random, 8);
  ASSERT_TRUE(sameConversion(convertWith(GetParam(), instrument(8), log, "\r\n"),
                             plainConversion(log, "HDR", "\r\n", ',', 8)));
}

// Terminators that a header shares bytes with, or that overlap themselves,
// cannot be cut at: the scan stays in one piece and still follows the rules.
TEST_P(DelimitedEngineTest, FormatsThatCannotBeCutIntoPieces) {
  std::mt19937_64 random(99);
  for (const std::string_view terminator : {"R\n"sv, "\n\n"sv, "\r\n\r"sv, "HDR"sv}) {
    for (int round = 0; round < 40; ++round) {
      std::string log = randomLog(random, 2);
      // If the random part leaves no frame open, "\n\n" ends the first frame here at the first two
      // of three line feeds, and the scan resumes at the third. The closing header has no
      // terminator behind it, except where the terminator is "HDR" itself.
      log += "HDR,1,2R\n\n\nHDR,3,4\n\n\r\n\rHDR";
      SCOPED_TRACE(std::string(terminator) + " round " + std::to_string(round));
      ASSERT_TRUE(sameConversion(convertWith(GetParam(), instrument(2), log, terminator),
                                 plainConversion(log, "HDR", terminator, ',', 2)));
    }
  }
}

TEST_P(DelimitedEngineTest, ProgressReachesTheWholeLog) {
  std::string log;
  for (int index = 0; log.size() < 300000; ++index) log += "HDR," + std::to_string(index) + "\r\n";
  std::uint64_t last = 0;
  bool increasing = true;
  ConversionOptions options;
  options.onBytesRead = [&](std::uint64_t bytesRead) {
    // Strict comparison: a repeated value fails, and so does a first report of 0, because `last`
    // starts there.
    increasing = increasing && bytesRead > last;
    last = bytesRead;
  };
  convertWith(GetParam(), instrument(1), log, "\r\n", ',', options);
  EXPECT_TRUE(increasing);
  EXPECT_EQ(last, log.size());
}

// Where a header holds the delimiter, or the delimiter or the terminator's
// first byte could begin a number, frames are looked at byte by byte; the rules
// stay the same.
TEST_P(DelimitedEngineTest, FormatsWhoseFramesCannotBeTakenWhole) {
  struct Format {
    std::string_view header;
    std::string_view terminator;
    char delimiter;
  };
  std::mt19937_64 random(31);
  // In order: a delimiter inside the header, a digit as delimiter, a digit opening the terminator,
  // an exponent mark as delimiter, and a terminator that opens with the delimiter.
  for (const Format format :
       {Format{"H,R", "\r\n", ','}, Format{"HDR", "\r\n", '5'}, Format{"HDR", "0\n", ','},
        Format{"HDR", "\r\n", 'e'}, Format{"HDR", ",\n", ','}}) {
    for (int round = 0; round < 40; ++round) {
      std::string log = randomLog(random, 2);
      // With '5' as the delimiter, "HDR5157" has delimiters at 3 and 5 and gives the fields "1"
      // and "7".
      log += "H,R,1,2\r\nHDR,0,5\r\nHDR5157\r\nH R,1,2\r\nHDR,e,0,\n0\n";
      SCOPED_TRACE(std::string(format.header) + " round " + std::to_string(round));
      ASSERT_TRUE(sameConversion(
          convertWith(GetParam(), instrument(2, std::string(format.header)), log, format.terminator,
                      format.delimiter),
          plainConversion(log, format.header, format.terminator, format.delimiter, 2)));
    }
  }
}

struct EdgeCase {
  const char* label;
  std::size_t fields;
  std::string log;
};

std::string repeated(std::string_view text, std::size_t times) {
  std::string result;
  for (std::size_t index = 0; index < times; ++index) result += text;
  return result;
}

// The first 30 frames have 1063 delimiters, the other 30 exactly 1023. A table of three refuses
// them all, under the count 1023. With 1023 fields all convert; in the first kind the last field
// starts at value 1022 % 7 = 0 and takes in the remaining commas, so it reads as zero and becomes
// "0.0".
std::string longestFrames() {
  std::string frame = "HDR";
  for (std::size_t field = 0; field < kMaxFields + 40; ++field) {
    frame += ',';
    frame += std::to_string(field % 7);
  }
  return repeated(frame + "\r\n", 30) + repeated("HDR" + repeated(",123456789", 1023) + "\r\n", 30);
}

std::string blockBoundaries() {
  // Terminators, headers and zero bytes on every position around 64-byte
  // blocks and 4 KiB batches.
  std::string log;
  // Each round adds its pad plus 33 bytes, which shifts the pattern against the blocks. The three
  // frames give "1 0.0", "2 0.0" (the zero byte leaves the last field empty) and "4 5", whose
  // "\r\n" is joined from two literals.
  for (std::size_t pad = 0; pad < 130; ++pad) {
    log += std::string(pad, '9') + "HDR,1,0\r\n" + "HDR,2,\0,3\r\n"s + "x\rHDR,4,5\r" + "\nHD";
  }
  return log;
}

std::vector<EdgeCase> edgeCases() {
  // In HeaderWithoutTerminatorEndsTheScan the frame opened by "HDR,2\n" runs on through the first
  // "HDR,3", so it has two delimiters and is refused, and the scan goes on. HugeFrame holds a
  // field of 5 MiB, longer than two of the largest pieces.
  return {
      {"Empty", 3, ""},
      {"OneByte", 0, "H"},
      {"FifteenBytes", 2, "HDR,1,2\r\nHDR,3"},
      {"OneFrameExactly", 1, "HDR,5\r\n"},
      {"EveryByte0xFF", 2, std::string(300000, '\xFF')},
      {"EveryByte0xFFAroundFrames", 1,
       std::string(70000, '\xFF') + "HDR,\xFF\xFF\r\n" + std::string(70000, '\xFF') + "HDR,1\r\n"},
      {"ZeroBytes", 2, "HDR,1,2\0 \t,,\r\n\0\0HDR\0,,\r\nHDR,\0\r\n"s},
      {"BlankOnlyFrames", 2, repeated("HDR \r\nHDR\t\t\r\nHDR, ,\r\n", 5000)},
      {"DelimitersPastTheLastField", 1023, longestFrames()},
      {"LongestFramesShortTable", 3, longestFrames()},
      {"HeaderWithoutTerminatorEndsTheScan", 1,
       repeated("HDR,1\r\n", 100000) + "HDR,2\n" + repeated("HDR,3\r\n", 100000)},
      {"HeaderAtTheVeryEnd", 1, repeated("HDR,1\r\n", 200000) + "HDR"},
      {"TerminatorCutAtTheEnd", 1, repeated("HDR,1\r\n", 200000) + "HDR,2\r"},
      {"LoneCarriageReturnsAndLineFeeds", 1, repeated("HDR,1\r\r\n\nHDR,\n2\r\n\r", 30000)},
      {"BlockAndBatchBoundaries", 2, blockBoundaries()},
      {"ExponentMarks", 3, repeated("HDR,1e-999,5E-400,7\r\nHDR,1,2,3e0\r\nHDR,0e,E,e\r\n", 5000)},
      {"HugeFrame", 2, "HDR,1," + std::string(std::size_t{5} << 20, '7') + "\r\nHDR,0,2\r\n"},
      {"NoTerminatorAnywhere", 1, repeated("HDR,1,2,3\n", 300000)},
      {"LongStretchesWithoutTerminator", 1,
       std::string(100001, 'x') + "HDR,5\r\n" + std::string(99999, 'H') + "HDR,6\r\n" +
           std::string(70000, 'D') + "HDR,7"},
  };
}

TEST_P(DelimitedEngineTest, EdgeCasesConvertAsThePlainRulesSay) {
  for (const EdgeCase& edge : edgeCases()) {
    SCOPED_TRACE(edge.label);
    // EXPECT rather than ASSERT, so one failing case does not hide those after it.
    EXPECT_TRUE(sameConversion(convertWith(GetParam(), instrument(edge.fields), edge.log, "\r\n"),
                               plainConversion(edge.log, "HDR", "\r\n", ',', edge.fields)));
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, DelimitedEngineTest, ::testing::ValuesIn(engines()),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                           // The label becomes part of the test's name, so it must be unique and
                           // made of letters, digits or underscores.
                           return std::string(info.param.label);
                         });

#if !defined(_WIN32)
TEST(DelimitedPiecesTest, FailedWritesAndReadsEndTheConversionInPieces) {
  std::string log;
  while (log.size() < (std::size_t{1} << 20)) log += "HDR,1,2\r\n";
  DelimitedScanTuning tuning;
  tuning.workers = 2;
  tuning.pieceSize = 4096;
  const FieldTable table = instrument(2);
  // Opening /dev/full succeeds but writing to it fails for want of space. The log yields far more
  // text than a stream usually buffers, so the failure shows up during the scan.
  std::FILE* full = std::fopen("/dev/full", "wb");
  // Skipping leaves the whole test, so the directory half below does not run either.
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  testing::convertBytes(log, [&](std::FILE* rawFile, std::FILE*) {
    TextColumnSink sink(full);
    ConversionStats stats;
    EXPECT_EQ(convertDelimitedFramesTuned(table, rawFile, sink, ',', "\r\n", {}, tuning, stats),
              ScanOutcome::kWriteFailed);
    EXPECT_FALSE(sink.finish(stats, false));
  });
  std::fclose(full);

  // A directory opens as a stream but cannot be read.
  testing::TempDir dir;
  std::FILE* directory = std::fopen(dir.path().string().c_str(), "rb");
  if (directory == nullptr) return;
  // Only the output stream of the helper is used; the directory takes the place of the raw file.
  testing::convertBytes("", [&](std::FILE*, std::FILE* outFile) {
    TextColumnSink sink(outFile);
    ConversionStats stats;
    EXPECT_EQ(convertDelimitedFramesTuned(table, directory, sink, ',', "\r\n", {}, tuning, stats),
              ScanOutcome::kReadFailed);
  });
  std::fclose(directory);
}
#endif

// "$W\r" ends with the terminator's first byte and "\n$W" begins with its last, while "\n\n" and
// "abca" begin and end with the same byte, so two matches could share it.
TEST(PiecesScanApartTest, OnlyWhereNoHeaderOrTerminatorCanOverlapATerminator) {
  EXPECT_TRUE(piecesScanApart({"$WX", "\r\n", ',', 3}));
  EXPECT_TRUE(piecesScanApart({"$WX", "ab", ',', 3}));
  EXPECT_FALSE(piecesScanApart({"$W\r", "\r\n", ',', 3}));
  EXPECT_FALSE(piecesScanApart({"\n$W", "\r\n", ',', 3}));
  EXPECT_FALSE(piecesScanApart({"$WX", "\n\n", ',', 3}));
  EXPECT_FALSE(piecesScanApart({"$WX", "abca", ',', 3}));
}

}  // namespace
}  // namespace plenvik
