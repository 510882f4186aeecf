// The vector scan and the scan in pieces held against a plain, byte-by-byte
// conversion written from the rules alone.
#include "delimited/delimited_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "delimited/delimited_converter.h"
#include "delimited/delimited_lines.h"
#include "delimited/delimited_pieces.h"
#include "plenvik/frame_sink.h"
#include "sinks/text_column_sink.h"
#include "testing/test_support.h"
#include "values/leading_number.h"
#include "values/zero_text.h"

namespace plenvik {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

constexpr std::size_t kMaxFields = 1023;

struct Conversion {
  std::string text;
  ConversionStats stats;
  // The same frames given as rows to a sink without column text, each value
  // in "%.17g", then '@' and the frame's offset, a blank after each, a line
  // feed after each row; empty where only the text was made.
  std::string rows;
  bool rowsMade = false;
};

std::string valueText(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g ", value);
  return text;
}

// The rows a typed output gets, as text; `anyThread`: taken from whichever
// thread hands them over, as the typed files' sinks take them.
class RowRecorder final : public FrameSink {
 public:
  explicit RowRecorder(bool anyThread = false) : anyThread_(anyThread) {}
  void begin(const Description&) override {}
  bool rowsFromAnyThread() const override { return anyThread_; }
  void rows(const RowBlock& block) override {
    for (std::size_t row = 0; row < block.rows(); ++row) {
      for (std::size_t column = 0; column < block.columnCount(); ++column) {
        if (block.columnClass(column) == ValueClass::kUInt64) {
          std::uint64_t offset;
          std::memcpy(&offset, block.columnData(column) + row * sizeof offset, sizeof offset);
          text += '@' + std::to_string(offset) + ' ';
          continue;
        }
        double value;
        std::memcpy(&value, block.columnData(column) + row * sizeof value, sizeof value);
        text += valueText(value);
      }
      text += '\n';
    }
  }
  bool failed() const override { return false; }
  bool finish(const Description&, bool) override { return true; }
  std::uint64_t bytesWritten() const override { return text.size(); }

  std::string text;

 private:
  bool anyThread_;
};

// The value a typed output keeps of a field, by the rule: the number its
// text begins with, NaN where it begins with none, +0 where the column text
// writes "0.0".
double ruledValue(std::string_view field) {
  const double value = leadingNumber(field, std::numeric_limits<double>::quiet_NaN());
  return isZeroNumberText(field) && !std::isnan(value) ? 0.0 : value;
}

// The rules, one byte at a time: a frame runs from a header to the first
// terminator at or after it, without a CR just before that terminator when
// `carriageReturnLeftOut`; its text ends at a zero byte; a blank or tab
// refuses it; it needs exactly `fields` delimiters (counted up to kMaxFields).
Conversion plainConversion(std::string_view raw, std::string_view header,
                           std::string_view terminator, char delimiter, std::size_t fields,
                           bool carriageReturnLeftOut = false,
                           std::uint64_t maxFrameLength = kMaxFrameLength) {
  Conversion result;
  result.rowsMade = fields > 0;
  result.stats.fieldsExpected = fields;
  result.stats.bytesRead = header.empty() ? 0 : raw.size();
  if (header.empty()) return result;
  for (std::size_t resume = 0;;) {
    const std::size_t start = raw.find(header, resume);
    if (start == std::string_view::npos) break;
    const std::size_t end = raw.find(terminator, start);
    if (end == std::string_view::npos) {
      ++result.stats.headersWithoutTerminator;
      break;
    }
    resume = end + terminator.size();
    if (end - start > maxFrameLength) {
      ++result.stats.framesTooLong;
      continue;
    }
    std::string_view frame = raw.substr(start, end - start);
    if (carriageReturnLeftOut && frame.ends_with('\r')) frame.remove_suffix(1);
    std::vector<std::size_t> delimiters;
    std::size_t delimitersSeen = 0;
    std::size_t textLength = frame.size();
    bool blank = false;
    bool lineBreak = false;
    for (std::size_t at = 0; at < frame.size(); ++at) {
      const char c = frame[at];
      if (c == '\0') {
        textLength = at;
        break;
      }
      if (c == '\r' || c == '\n') {
        lineBreak = true;
      } else if (c == ' ' || c == '\t') {
        blank = true;
      } else if (c == delimiter) {
        ++delimitersSeen;
        if (delimiters.size() < kMaxFields) delimiters.push_back(at);
      }
    }
    if (lineBreak) {
      ++result.stats.framesWithLineBreak;
      continue;
    }
    if (blank) {
      ++result.stats.framesWithBlankOrTab;
      continue;
    }
    if (delimiters.size() != fields) {
      ++result.stats.framesWithWrongFieldCount;
      ++result.stats.wrongFieldCountsSeen[static_cast<std::int64_t>(delimitersSeen)];
      continue;
    }
    std::string line;
    for (std::size_t index = 0; index < delimiters.size(); ++index) {
      const std::size_t begin = delimiters[index] + 1;
      const std::size_t stop = index + 1 < delimiters.size() ? delimiters[index + 1] : textLength;
      const std::string_view field = frame.substr(begin, stop - begin);
      if (index > 0) line += ' ';
      line += isZeroNumberText(field) ? "0.0"s : std::string(field);
      result.rows += valueText(ruledValue(field));
    }
    result.text += line + "\r\n";
    if (fields > 0) result.rows += '@' + std::to_string(start) + " \n";
    ++result.stats.framesConverted;
  }
  return result;
}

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

struct Engine {
  std::string label;
  ByteScanKernel kernel;
  unsigned workers;
  std::size_t pieceSize;
  DelimitedScanPath path = DelimitedScanPath::kWholeFrames;
  LineEnd lineEnd = LineEnd::kCrLf;
};

// Failure messages name the engine.
void PrintTo(const Engine& engine, std::ostream* out) { *out << engine.label; }

Conversion convertWith(const Engine& engine, const FieldTable& table, std::string_view raw,
                       std::string_view terminator, char delimiter = ',', ReadCallbacks reads = {},
                       std::uint64_t maxFrameLength = kMaxFrameLength) {
  DelimitedScanTuning tuning;
  tuning.kernel = engine.kernel;
  tuning.workers = engine.workers;
  tuning.pieceSize = engine.pieceSize;
  tuning.path = engine.path;
  DelimitedFrameFormat format = delimitedFrameFormat(table, delimiter, terminator, engine.lineEnd);
  format.maxFrameLength = maxFrameLength;
  Conversion result;
  const Description description = delimitedDescription(table);
  result.text = testing::convertBytes(raw, [&](std::FILE* rawFile, std::FILE* outFile) {
    TextColumnSink sink(outFile);
    sink.begin(description);
    EXPECT_EQ(convertDelimitedFramesTuned(format, description, rawFile, sink, reads, tuning,
                                          result.stats),
              ScanOutcome::kScanned);
    EXPECT_TRUE(sink.finish(description, true));
  });
  // The rows, where the text has at least one field per line: the same
  // whether the calling thread takes them or the workers hand them over.
  if (table.count > 1) {
    reads.onBytesRead = nullptr;  // told once, by the text's conversion
    for (const bool anyThread : {false, true}) {
      testing::convertBytes(raw, [&](std::FILE* rawFile, std::FILE*) {
        RowRecorder sink(anyThread);
        ConversionStats stats;
        sink.begin(description);
        EXPECT_EQ(
            convertDelimitedFramesTuned(format, description, rawFile, sink, reads, tuning, stats),
            ScanOutcome::kScanned);
        if (!anyThread) {
          result.rows = std::move(sink.text);
        } else {
          EXPECT_TRUE(testing::sameBytes(sink.text, result.rows))
              << "rows handed over by the workers";
        }
        result.rowsMade = true;
      });
    }
  }
  return result;
}

::testing::AssertionResult sameConversion(const Conversion& actual, const Conversion& expected) {
  if (auto bytes = testing::sameBytes(actual.text, expected.text); !bytes) return bytes;
  if (actual.rowsMade && expected.rowsMade) {
    if (auto rows = testing::sameBytes(actual.rows, expected.rows); !rows) {
      return rows << " (the rows of a typed output)";
    }
  }
  const ConversionStats& a = actual.stats;
  const ConversionStats& e = expected.stats;
  if (a.framesConverted != e.framesConverted || a.framesWithBlankOrTab != e.framesWithBlankOrTab ||
      a.framesWithLineBreak != e.framesWithLineBreak || a.framesTooLong != e.framesTooLong ||
      a.framesWithWrongFieldCount != e.framesWithWrongFieldCount ||
      a.wrongFieldCountsSeen != e.wrongFieldCountsSeen ||
      a.headersWithoutTerminator != e.headersWithoutTerminator || a.bytesRead != e.bytesRead ||
      a.fieldsExpected != e.fieldsExpected) {
    return ::testing::AssertionFailure()
           << "counts differ: converted " << a.framesConverted << "/" << e.framesConverted
           << ", blank " << a.framesWithBlankOrTab << "/" << e.framesWithBlankOrTab
           << ", line break " << a.framesWithLineBreak << "/" << e.framesWithLineBreak
           << ", too long " << a.framesTooLong << "/" << e.framesTooLong << ", wrong count "
           << a.framesWithWrongFieldCount << "/" << e.framesWithWrongFieldCount
           << ", no terminator " << a.headersWithoutTerminator << "/" << e.headersWithoutTerminator
           << ", read " << a.bytesRead << "/" << e.bytesRead;
  }
  return ::testing::AssertionSuccess();
}

std::vector<Engine> engines() {
  constexpr auto kMaskBits = DelimitedScanPath::kMaskBits;
  std::vector<Engine> all{
      {"PlainKernelOneThread", ByteScanKernel::kPlain, 1, 0},
      {"Sse2OneThread", ByteScanKernel::kSse2, 1, 0},
      {"Avx2OneThread", ByteScanKernel::kAvx2, 1, 0},
      {"PlainKernelTinyPieces", ByteScanKernel::kPlain, 2, 509},
      {"Sse2SmallPieces", ByteScanKernel::kSse2, 2, 4099},
      {"Avx2ThreeWorkers", ByteScanKernel::kAvx2, 3, 5000},
      {"Sse2FourWorkersTinyPieces", ByteScanKernel::kSse2, 4, 701},
      {"FastestDefaultPieces", fastestByteScanKernel(), 2, std::size_t{2} << 20},
      {"MaskBitsPlainKernelOneThread", ByteScanKernel::kPlain, 1, 0, kMaskBits},
      {"MaskBitsAvx2OneThread", ByteScanKernel::kAvx2, 1, 0, kMaskBits},
      {"MaskBitsSse2SmallPieces", ByteScanKernel::kSse2, 2, 4099, kMaskBits},
  };
  std::erase_if(all, [](const Engine& engine) { return !byteScanKernelRuns(engine.kernel); });
  // Each of them again with frames that end at LF.
  const std::size_t crLfEngines = all.size();
  for (std::size_t index = 0; index < crLfEngines; ++index) {
    Engine engine = all[index];
    engine.label += "LineFeedEnds";
    engine.lineEnd = LineEnd::kLf;
    all.push_back(engine);
  }
  return all;
}

// What the rules give for `engine`'s line end: with LF, frames end at LF
// whatever `terminator` is, and a CR just before it is left out.
Conversion ruledConversion(const Engine& engine, std::string_view raw, std::string_view header,
                           std::string_view terminator, char delimiter, std::size_t fields,
                           std::uint64_t maxFrameLength = kMaxFrameLength) {
  const bool lineFeedEnds = engine.lineEnd == LineEnd::kLf;
  return plainConversion(raw, header, lineFeedEnds ? "\n" : terminator, delimiter, fields,
                         lineFeedEnds, maxFrameLength);
}

// Logs with many of the bytes that matter, in runs and at random.
std::string randomLog(std::mt19937_64& random, std::size_t fields) {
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
          log.append(random() % 300, static_cast<char>('1' + random() % 9));
        }
        log += "\r\n";
        break;
      }
      default:
        for (std::size_t count = random() % 40; count > 0; --count) {
          log += pieces[random() % pieces.size()];
        }
    }
  }
  return log;
}

class DelimitedEngineTest : public ::testing::TestWithParam<Engine> {};

TEST_P(DelimitedEngineTest, RandomLogsConvertAsThePlainRulesSay) {
  std::mt19937_64 random(20261214);
  for (int round = 0; round < 300; ++round) {
    const std::size_t fields = random() % 5;
    const std::string log = randomLog(random, fields);
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(sameConversion(convertWith(GetParam(), instrument(fields), log, "\r\n"),
                               ruledConversion(GetParam(), log, "HDR", "\r\n", ',', fields)));
  }
}

// Frames longer than the limit (lowered here) are passed over, wherever they
// end or fail to, whatever else they hold: in the middle of a piece, as a
// piece that grows until the limit, or open until the log ends.
TEST_P(DelimitedEngineTest, FramesLongerThanTheLimitArePassedOver) {
  constexpr std::uint64_t kLimit = 700;
  std::mt19937_64 random(2028);
  for (int round = 0; round < 200; ++round) {
    const std::size_t fields = random() % 5;
    std::string log = randomLog(random, fields);
    // A long stretch of one kind of byte, with a line break, blank or zero
    // byte somewhere, and a terminator or none after it.
    static const std::string kFillers[] = {",", "7", "\xFF", ",1", "0"};
    static const std::string kInner[] = {"", "\r", "\n", " ", "\0"s, ",,,"};
    log += "HDR";
    const std::string& filler = kFillers[random() % std::size(kFillers)];
    const std::size_t length = random() % 3000;
    const std::size_t innerAt = random() % (length + 1);
    for (std::size_t at = 0; at < length; at += filler.size()) {
      if (at <= innerAt && innerAt < at + filler.size())
        log += kInner[random() % std::size(kInner)];
      log += filler;
    }
    if (random() % 4 != 0) log += "\r\n" + randomLog(random, fields);
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(
        sameConversion(convertWith(GetParam(), instrument(fields), log, "\r\n", ',', {}, kLimit),
                       ruledConversion(GetParam(), log, "HDR", "\r\n", ',', fields, kLimit)));
  }
}

// A CR or LF at each place around piece boundaries and read ends, in a frame
// of every byte 0xFF or of ordinary fields.
TEST_P(DelimitedEngineTest, LineBreaksAtEveryPlaceOfAFrame) {
  for (const char filler : {'\xFF', '5'}) {
    for (const std::string_view lineBreak : {"\r", "\n", "\r\r"}) {
      std::string frame = "HDR," + std::string(1200, filler) + ",2\r\n";
      std::string log;
      for (std::size_t at = 3; at < frame.size() - 2; at += 37) {
        std::string broken = frame;
        broken.insert(at, lineBreak);
        log += broken + frame;
      }
      SCOPED_TRACE(std::string("filler ") + filler + ", line break of " +
                   std::to_string(lineBreak.size()));
      ASSERT_TRUE(sameConversion(convertWith(GetParam(), instrument(2), log, "\r\n"),
                                 ruledConversion(GetParam(), log, "HDR", "\r\n", ',', 2)));
    }
  }
}

TEST_P(DelimitedEngineTest, LogsLargerThanManyReadsAndPieces) {
  std::mt19937_64 random(7);
  std::string log;
  while (log.size() < (std::size_t{3} << 20)) log += randomLog(random, 8);
  ASSERT_TRUE(sameConversion(convertWith(GetParam(), instrument(8), log, "\r\n"),
                             ruledConversion(GetParam(), log, "HDR", "\r\n", ',', 8)));
}

// Terminators that a header shares bytes with, or that overlap themselves,
// cannot be cut at: the scan stays in one piece and still follows the rules.
TEST_P(DelimitedEngineTest, FormatsThatCannotBeCutIntoPieces) {
  std::mt19937_64 random(99);
  for (const std::string_view terminator : {"R\n"sv, "\n\n"sv, "\r\n\r"sv, "HDR"sv}) {
    for (int round = 0; round < 40; ++round) {
      std::string log = randomLog(random, 2);
      log += "HDR,1,2R\n\n\nHDR,3,4\n\n\r\n\rHDR";
      SCOPED_TRACE(std::string(terminator) + " round " + std::to_string(round));
      ASSERT_TRUE(sameConversion(convertWith(GetParam(), instrument(2), log, terminator),
                                 ruledConversion(GetParam(), log, "HDR", terminator, ',', 2)));
    }
  }
}

TEST_P(DelimitedEngineTest, ProgressReachesTheWholeLog) {
  std::string log;
  for (int index = 0; log.size() < 300000; ++index) log += "HDR," + std::to_string(index) + "\r\n";
  std::uint64_t last = 0;
  bool increasing = true;
  ReadCallbacks reads;
  reads.onBytesRead = [&](std::uint64_t bytesRead) {
    increasing = increasing && bytesRead > last;
    last = bytesRead;
  };
  convertWith(GetParam(), instrument(1), log, "\r\n", ',', reads);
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
  for (const Format format :
       {Format{"H,R", "\r\n", ','}, Format{"HDR", "\r\n", '5'}, Format{"HDR", "0\n", ','},
        Format{"HDR", "\r\n", 'e'}, Format{"HDR", ",\n", ','}}) {
    for (int round = 0; round < 40; ++round) {
      std::string log = randomLog(random, 2);
      log += "H,R,1,2\r\nHDR,0,5\r\nHDR5157\r\nH R,1,2\r\nHDR,e,0,\n0\n";
      // A frame that runs on over reads and pieces without a terminator,
      // though it holds each of the terminator's bytes.
      log += "HDR";
      for (int filler = 0; filler < 3000; ++filler) log += ",,x\nx";
      log += "\r\n";
      SCOPED_TRACE(std::string(format.header) + " round " + std::to_string(round));
      ASSERT_TRUE(sameConversion(
          convertWith(GetParam(), instrument(2, std::string(format.header)), log, format.terminator,
                      format.delimiter),
          ruledConversion(GetParam(), log, format.header, format.terminator, format.delimiter, 2)));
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
  for (std::size_t pad = 0; pad < 130; ++pad) {
    log += std::string(pad, '9') + "HDR,1,0\r\n" + "HDR,2,\0,3\r\n"s + "x\rHDR,4,5\r" + "\nHD";
  }
  return log;
}

std::string carriageReturnsOnEveryOffset() {
  // Frames of every length from 6 to 80 bytes: their CR (and LF) falls on
  // every offset in 64-byte blocks, reads and pieces, once before an LF,
  // once alone and once doubled.
  std::string log;
  for (int round = 0; round < 40; ++round) {
    for (std::size_t length = 0; length < 75; ++length) {
      log += "HDR,1," + std::string(length, '4') + "\r\n";
      log += "HDR,0," + std::string(length % 5, '0') + "\r";
      log += "HDR,\r2,3\r\r\n";
    }
  }
  return log;
}

// Frames that run on without a terminator for many reads and pieces.
std::string framesThatRunOn(std::string_view start, std::string_view filler, std::size_t times,
                            std::string_view end) {
  return std::string(start) + repeated(filler, times) + std::string(end);
}

std::vector<EdgeCase> edgeCases() {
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
      {"NoTerminatorAnywhereRightFieldCount", 3, repeated("HDR,1,2,3\n", 300000)},
      {"LineFeedAtTheVeryStart", 1, "\nHDR,1\n\r\nHDR,2\r\n\n"},
      {"CarriageReturnsOnEveryOffset", 2, carriageReturnsOnEveryOffset()},
      {"CarriageReturnsAlone", 1, repeated("\r", 5000) + "HDR,\r" + repeated("\r", 70000)},
      {"CarriageReturnBeforeLineFeedAfterZeroByte", 2, repeated("HDR,1,2\0\r\nHDR,\r,\r\n"s, 9000)},
      {"RunsOnWithABlank", 2, framesThatRunOn("HDR,1,2 ", ",5", 300000, "")},
      {"RunsOnWithATab", 2, framesThatRunOn("HDR", ",5\t", 200000, "\r\nHDR,1,2\r\n")},
      {"RunsOnWithTooManyFields", 2, framesThatRunOn("HDR", ",5", 400000, "")},
      {"RunsOnWithTooManyFieldsThenEnds", 2,
       framesThatRunOn("HDR", ",5", 400000, "\r\nHDR,1,2\r\nHDR,3")},
      {"RunsOnWithTooManyFieldsThenABlank", 3,
       framesThatRunOn("HDR", ",5x", 3000, std::string(200000, 'y') + " ,\r\nHDR,1,2,3\r\n")},
      {"RunsOnWithTooFewFieldsThenAZeroByte", 5,
       framesThatRunOn("HDR,1,", "y", 300000, "\0"s + repeated(",7 ", 90000) + "\r\nHDR,1,2\r\n")},
      {"RunsOnAfterAZeroByteRightFieldCount", 2,
       framesThatRunOn("HDR,1,2\0"s, ",5 \tHDR\r", 200000, "")},
      {"RunsOnAfterAZeroByteRightFieldCountThenEnds", 2,
       framesThatRunOn("HDR,0,2e" + std::string(5000, '7') + "\0"s, ",5 \tHDR\r", 200000,
                       "\r\nHDR,3,4\r\n")},
      {"RunsOnWithDelimitersPastTheLastFieldAllowed", 1023,
       framesThatRunOn("HDR", ",7", 1100,
                       std::string(300000, 'y') + "\0"s + repeated(", ", 1000) + "\r\nHDR,1\r\n")},
      {"RunsOnWithTheRightFieldCount", 2, framesThatRunOn("HDR,1,", "7", std::size_t{1} << 20, "")},
      {"LongStretchesWithoutTerminator", 1,
       std::string(100001, 'x') + "HDR,5\r\n" + std::string(99999, 'H') + "HDR,6\r\n" +
           std::string(70000, 'D') + "HDR,7"},
  };
}

TEST_P(DelimitedEngineTest, EdgeCasesConvertAsThePlainRulesSay) {
  for (const EdgeCase& edge : edgeCases()) {
    SCOPED_TRACE(edge.label);
    EXPECT_TRUE(
        sameConversion(convertWith(GetParam(), instrument(edge.fields), edge.log, "\r\n"),
                       ruledConversion(GetParam(), edge.log, "HDR", "\r\n", ',', edge.fields)));
  }
}

// Frames of every length from every place of the 64-byte blocks that the
// masks are made of, so that headers, delimiters, fields that read as zero,
// CRs and terminators fall at each block end, frames share blocks with the
// ones before and after them, and the last fields end at the log's end
// with and without their terminator; the bytes between frames are 0xFF.
TEST_P(DelimitedEngineTest, FramesAtEveryPlaceOfTheBlocks) {
  static const std::vector<std::string> fieldTexts{"0",  "",     "0.0", "12", "-0", "\xFF\xFF",
                                                   ".0", "0.00", "+0",  "7",  "00", "-.5e0"};
  for (std::size_t lead = 0; lead < 66; ++lead) {
    std::string log(lead, '\xFF');
    std::size_t pick = lead;
    for (std::size_t frame = 0; frame < 40; ++frame) {
      log += "HDR";
      for (std::size_t field = 0; field < 3; ++field) {
        log += ',';
        log += fieldTexts[pick++ % fieldTexts.size()];
        log.append(frame % 7, static_cast<char>('1' + frame % 9));
      }
      log += frame % 5 == 4 ? "\n" : "\r\n";
      log.append(frame % 3, '\xFF');
    }
    static const std::vector<std::string> endings{"", "HDR,0,1,", "HDR,1,2,0\r", "HDR,0,,0\r\n"};
    log += endings[lead % endings.size()];
    SCOPED_TRACE("lead " + std::to_string(lead));
    ASSERT_TRUE(sameConversion(convertWith(GetParam(), instrument(3), log, "\r\n"),
                               ruledConversion(GetParam(), log, "HDR", "\r\n", ',', 3)));
  }
}

// Frames whose bytes after the header end around the two windows of 64
// bytes that a short frame is measured in (and past them, where the full
// measure takes over), from every place of a block: fields that read as
// zero, empty fields, exponent marks, blanks, lone CRs and the bytes that
// end the frame fall on both sides of each window's edge; the bytes between
// frames are 0xFF, the terminator a CR LF, an LF or a CR alone.
TEST_P(DelimitedEngineTest, FramesAroundTheWindowsOfShortFrames) {
  static const std::vector<std::string> texts{"0",  "0.00", "",     "-0", "+5", "0.5",
                                              "00", "1e0",  "\xFF", " ",  "\r", "9"};
  static const std::vector<std::size_t> lengths{1,  3,  4,   5,   61,  62,  63,  64,  65,  66,
                                                67, 68, 125, 126, 127, 128, 129, 130, 131, 192};
  static const std::vector<std::string> ends{"\r\n", "\r\n", "\r\n", "\n", "\r"};
  std::mt19937_64 random(64);
  for (std::size_t lead = 0; lead < 64; ++lead) {
    std::string log(lead, '\xFF');
    for (const std::size_t length : lengths) {
      for (int variant = 0; variant < 4; ++variant) {
        // Three fields, `length` bytes with their delimiters: each field one
        // of the texts, the digits filling up the rest of the length put
        // before one of them.
        std::string fields[3];
        std::size_t used = 3;
        for (std::string& field : fields) {
          field = texts[random() % texts.size()];
          used += field.size();
        }
        if (used > length) fields[0] = fields[1] = fields[2] = "";
        used = std::min(used, length);
        fields[random() % 3].insert(0, length - used, static_cast<char>('1' + random() % 9));
        log += "HDR";
        for (const std::string& field : fields) {
          log += ',';
          log += field;
        }
        log += ends[random() % ends.size()];
        log.append(random() % 3, '\xFF');
      }
    }
    SCOPED_TRACE("lead " + std::to_string(lead));
    ASSERT_TRUE(sameConversion(convertWith(GetParam(), instrument(3), log, "\r\n"),
                               ruledConversion(GetParam(), log, "HDR", "\r\n", ',', 3)));
  }
}

// A terminator whose first byte also stands in the fields, and one of three
// bytes, at every place of the frames: only a whole terminator ends a frame.
TEST_P(DelimitedEngineTest, TerminatorsWhoseFirstByteStandsInTheFields) {
  for (const std::string_view terminator : {"#\n"sv, "#*!"sv}) {
    std::string log;
    for (std::size_t length = 0; length < 140; ++length) {
      std::string frame = "HDR,1,0,2";
      frame.append(length, '5');
      frame += terminator;
      for (std::size_t at = 4; at < frame.size(); at += 5) {
        std::string varied = frame;
        varied.insert(at, 1, '#');
        log += varied;
        log += frame;
      }
    }
    SCOPED_TRACE(std::string(terminator));
    ASSERT_TRUE(sameConversion(convertWith(GetParam(), instrument(3), log, terminator),
                               ruledConversion(GetParam(), log, "HDR", terminator, ',', 3)));
  }
}

// The column text of the frames it gets.
class LineRecorder final : public DelimitedFrameReceiver {
 public:
  void delimitedFrame(std::span<const DelimitedField> fields, std::uint64_t) override {
    std::string line(longestDelimitedLine(fields), '\0');
    line.resize(writeDelimitedLine(fields, line.data()));
    lines += line;
  }
  void delimitedText(const DelimitedFrameText& frame, std::uint64_t) override {
    std::string line(longestDelimitedLine(frame), '\0');
    line.resize(writeDelimitedLine(frame, line.data()));
    lines += line;
  }
  bool failed() const override { return false; }

  std::string lines;
};

struct KeepCase {
  std::string label;
  std::string first;  // the log's first bytes: a frame, two fields expected, still open
  bool frameKept;     // whether its bytes are still needed after them
  std::string rest;   // the rest of the log
};

void PrintTo(const KeepCase& keep, std::ostream* out) { *out << keep.label; }

class FrameKeepingTest : public ::testing::TestWithParam<KeepCase> {};

// A frame that can no longer give a line needs none of its bytes kept, nor
// does one whose text a zero byte ended; the scan then goes on from where
// the bytes it was given end, with the same lines and counts.
TEST_P(FrameKeepingTest, BytesAreKeptOnlyWhileTheFrameCanStillGiveALine) {
  const KeepCase& keep = GetParam();
  const std::string log = keep.first + keep.rest;
  for (const DelimitedScanPath path :
       {DelimitedScanPath::kWholeFrames, DelimitedScanPath::kMaskBits}) {
    LineRecorder sink;
    Conversion conversion;
    conversion.stats.fieldsExpected = 2;
    conversion.stats.bytesRead = log.size();
    DelimitedScanner scanner({"HDR", "\r\n", ',', 2}, {fastestByteScanKernel(), path}, sink,
                             conversion.stats);
    ASSERT_EQ(scanner.scan(keep.first, 0, false), DelimitedScanner::Step::kNeedMore);
    const std::uint64_t keepFrom = scanner.keepFrom();
    EXPECT_EQ(keepFrom == 0, keep.frameKept);
    // Overwritten, so that a read of what was dropped shows.
    std::string dropped = log;
    std::fill_n(dropped.begin(), keepFrom, '7');
    ASSERT_EQ(scanner.scan(std::string_view(dropped).substr(keepFrom), keepFrom, true),
              DelimitedScanner::Step::kEnded);
    conversion.text = sink.lines;
    EXPECT_TRUE(sameConversion(conversion, plainConversion(log, "HDR", "\r\n", ',', 2)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameKeepingTest,
    ::testing::Values(KeepCase{"RightFieldCountSoFar", "HDR,1,2", true, "5\r\n"},
                      KeepCase{"TooFewFieldsSoFar", "HDR,1", true, ",2\r\n"},
                      KeepCase{"TerminatorCutOff", "HDR,1,2\r", true, "\nHDR,3,4\r\n"},
                      KeepCase{"Blank", "HDR,1 ,2", false, ",3\r\nHDR,3,4\r\n"},
                      KeepCase{"BlankTerminatorCutOff", "HDR,1\t,2\r", false, "\nHDR,3,4\r\n"},
                      KeepCase{"TooManyFields", "HDR,1,2,3", false, " \r\nHDR,3,4\r\n"},
                      KeepCase{"ZeroByteWrongFieldCount", "HDR,1\0,2"s, false, ",3\r\n"},
                      KeepCase{"ZeroByteRightFieldCount", "HDR,1,0.0\0,x"s, false, ",\t\r\n"},
                      KeepCase{"ZeroByteRightFieldCountTerminatorCutOff", "HDR,7,2\0 \r"s, false,
                               "\nHDR,0,4\r\n"}),
    testing::CaseLabel());

INSTANTIATE_TEST_SUITE_P(Engines, DelimitedEngineTest, ::testing::ValuesIn(engines()),
                         testing::CaseLabel());

#if !defined(_WIN32)
TEST(DelimitedPiecesTest, FailedWritesAndReadsEndTheConversionInPieces) {
  std::string log;
  while (log.size() < (std::size_t{1} << 20)) log += "HDR,1,2\r\n";
  DelimitedScanTuning tuning;
  tuning.workers = 2;
  tuning.pieceSize = 4096;
  const FieldTable table = instrument(2);
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  testing::convertBytes(log, [&](std::FILE* rawFile, std::FILE*) {
    TextColumnSink sink(full);
    ConversionStats stats;
    const Description description = delimitedDescription(table);
    EXPECT_EQ(convertDelimitedFramesTuned(delimitedFrameFormat(table, ',', "\r\n", LineEnd::kCrLf),
                                          description, rawFile, sink, {}, tuning, stats),
              ScanOutcome::kWriteFailed);
    EXPECT_FALSE(sink.finish(description, false));
  });
  std::fclose(full);

  // A directory opens as a stream but cannot be read.
  testing::TempDir dir;
  std::FILE* directory = std::fopen(dir.path().string().c_str(), "rb");
  if (directory == nullptr) return;
  testing::convertBytes("", [&](std::FILE*, std::FILE* outFile) {
    TextColumnSink sink(outFile);
    ConversionStats stats;
    EXPECT_EQ(convertDelimitedFramesTuned(delimitedFrameFormat(table, ',', "\r\n", LineEnd::kCrLf),
                                          delimitedDescription(table), directory, sink, {}, tuning,
                                          stats),
              ScanOutcome::kReadFailed);
  });
  std::fclose(directory);
}
#endif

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
