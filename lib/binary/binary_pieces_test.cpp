#include "binary/binary_pieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "binary/binary_converter.h"
#include "plenvik/binary_layout.h"
#include "scan/worker_crew.h"
#include "sinks/text_column_sink.h"
#include "testing/test_support.h"

namespace plenvik {
namespace {

using namespace std::string_literals;
using testing::CapturingReporter;

BinaryLayout layoutOf(const std::vector<std::string>& lines) {
  FieldTable table = testing::tableOf(lines);
  SilentReporter silent;
  const std::int32_t frameLength = prepareBinaryLayout(table, silent);
  EXPECT_GT(frameLength, 0);
  return makeBinaryLayout(table, frameLength);
}

// Keeps every row's values, column by column, as the bytes they are.
class RowRecordingSink final : public FrameSink {
 public:
  void begin(const Description&) override {}
  void rows(const RowBlock& block) override {
    if (block.rows() == 0) ADD_FAILURE() << "an empty block of rows";
    columns_.resize(block.columnCount());
    for (std::size_t column = 0; column < block.columnCount(); ++column) {
      const auto* values = reinterpret_cast<const char*>(block.columnData(column));
      columns_[column].append(values, block.rows() * valueSize(block.columnClass(column)));
    }
  }
  bool failed() const override { return false; }
  bool finish(const Description&, bool) override { return true; }
  std::uint64_t bytesWritten() const override { return 0; }

  std::string values() const {
    std::string all;
    for (const std::string& column : columns_) all += column + "|";
    return all;
  }

 private:
  std::vector<std::string> columns_;
};

// What one conversion gave: the column text or the rows' bytes, the checksum
// messages and the counts.
struct Result {
  std::string output;
  std::string messages;
  ConversionStats stats;
  ScanOutcome outcome = ScanOutcome::kScanned;
};

Result convertTuned(const BinaryLayout& layout, std::string_view raw,
                    const BinaryScanTuning& tuning, bool rows) {
  Result result;
  CapturingReporter reporter;
  result.output = testing::convertBytes(raw, [&](std::FILE* rawFile, std::FILE* outFile) {
    if (rows) {
      RowRecordingSink sink;
      result.outcome =
          convertBinaryFramesTuned(layout, rawFile, sink, reporter, {}, tuning, result.stats);
      const std::string values = sink.values();
      std::fwrite(values.data(), 1, values.size(), outFile);
      return;
    }
    TextColumnSink sink(outFile);
    sink.begin(layout.description);
    result.outcome =
        convertBinaryFramesTuned(layout, rawFile, sink, reporter, {}, tuning, result.stats);
    EXPECT_TRUE(sink.finish(layout.description, true));
  });
  result.messages = reporter.out();
  return result;
}

// The pieces must give exactly what the one scan on the calling thread gives.
void expectSameAsOneScan(const BinaryLayout& layout, std::string_view raw,
                         const BinaryScanTuning& tuning, const std::string& label) {
  for (const bool rows : {false, true}) {
    BinaryScanTuning alone = tuning;
    alone.workers = 1;
    const Result expected = convertTuned(layout, raw, alone, rows);
    const Result actual = convertTuned(layout, raw, tuning, rows);
    const std::string where = label + (rows ? " rows" : " text") + ", piece " +
                              std::to_string(tuning.pieceSize) + ", budget " +
                              std::to_string(tuning.outputBudget);
    ASSERT_TRUE(testing::sameBytes(actual.output, expected.output)) << where;
    ASSERT_EQ(actual.messages, expected.messages) << where;
    ASSERT_EQ(actual.outcome, expected.outcome) << where;
    ASSERT_EQ(actual.stats.framesConverted, expected.stats.framesConverted) << where;
    ASSERT_EQ(actual.stats.checksumMismatches, expected.stats.checksumMismatches) << where;
    ASSERT_EQ(actual.stats.headersTooCloseToEnd, expected.stats.headersTooCloseToEnd) << where;
    ASSERT_EQ(actual.stats.framesTooLong, expected.stats.framesTooLong) << where;
    ASSERT_EQ(actual.stats.bytesRead, expected.stats.bytesRead) << where;
  }
}

// A small deterministic source of bytes.
class Bytes {
 public:
  explicit Bytes(std::uint64_t seed) : state_(seed) {}
  std::uint64_t below(std::uint64_t bound) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_ % bound;
  }
  char of(std::string_view alphabet) { return alphabet[below(alphabet.size())]; }

 private:
  std::uint64_t state_;
};

// `frame` with its last byte set so that all its bytes add up to 0.
std::string withChecksum(std::string frame) {
  unsigned sum = 0;
  for (std::size_t at = 0; at + 1 < frame.size(); ++at)
    sum += static_cast<unsigned char>(frame[at]);
  frame.back() = static_cast<char>((0u - sum) & 0xFFu);
  return frame;
}

const std::vector<std::string> kSync01 = {"INSTRUMENT SYNC01 a 6 AS b NONE",
                                          "SPEED x a 2 BU b NONE", "TEMP x a 4 BF b NONE",
                                          "CHECK SUM a 1 BU b NONE"};
const std::vector<std::string> kAbTwoFields = {"INSTRUMENT AB a 2 AS b NONE", "V x a 2 BU b NONE",
                                               "W x a 4 BS b NONE"};
const std::vector<std::string> kAbOneField = {"INSTRUMENT AB a 2 AS b NONE", "V x a 2 BU b NONE"};

struct PiecesCase {
  const char* label;
  std::vector<std::string> table;
  std::function<std::string()> log;
  std::vector<std::size_t> pieceSizes;  // besides the smallest that fits
};

void PrintTo(const PiecesCase& c, std::ostream* os) { *os << c.label; }

std::vector<PiecesCase> piecesCases() {
  return {
      // Frames back to back with noise and now and then a wrong checksum:
      // frames straddle the boundaries of every piece size.
      {"BackToBackWithNoise",
       kSync01,
       [] {
         Bytes bytes(1);
         std::string raw;
         while (raw.size() < 6000) {
           std::string frame = "SYNC01" + std::string(7, '\0');
           for (std::size_t at = 6; at < 12; ++at) frame[at] = static_cast<char>(bytes.below(256));
           frame = withChecksum(frame);
           if (bytes.below(5) == 0) frame.back() = static_cast<char>(bytes.below(256));
           raw += frame;
           for (std::uint64_t noise = bytes.below(3); noise > 0; --noise) raw += bytes.of("xyz\0"s);
         }
         return raw;
       },
       {53, 64, 97, 256, 1000}},
      // Every value holds the header reversed, which decoding turns into a
      // header: each frame gives a second frame inside it.
      {"HeadersInsideValues",
       kAbTwoFields,
       [] {
         std::string raw;
         for (std::uint32_t index = 0; raw.size() < 8000; ++index) {
           raw += "AB\x42\x41"s;
           raw += static_cast<char>(index >> 8);
           raw += static_cast<char>(index);
           raw += "\x41\x42"s;
         }
         return raw;
       },
       {33, 40, 77, 512}},
      // Values that hold the header as it is lose it to the reversal before
      // the scan gets there; others make one.
      {"ReversalTouchesTheNextHeader",
       kAbOneField,
       [] {
         Bytes bytes(7);
         std::string raw;
         while (raw.size() < 6000) {
           const std::string chunks[] = {"ABAB\0\0"s, "ABBA\0\0"s, "ABBAAB"s, "ABABAB"s};
           raw += chunks[bytes.below(4)];
           raw += bytes.of("AB\0"s);
         }
         return raw;
       },
       {17, 18, 19, 33, 100}},
      // Checksums that fail, over frames that overlap by their headers.
      {"ChecksumFailuresOverlapping",
       {"INSTRUMENT AB a 2 AS b NONE", "V x a 2 BU b NONE", "CHECK SUM a 1 BU b NONE",
        "W x a 4 BF b NONE", "CHECK SUM a 0 BU b NONE"},
       [] {
         Bytes bytes(11);
         std::string raw;
         while (raw.size() < 6000) raw += bytes.of("AB\x00\x7D\xFF\x42\x41"s);
         return raw;
       },
       {41, 42, 64, 99, 700}},
      // A frame that the log ends inside of, after frames and noise.
      {"FrameNeverEndsAtTheEnd",
       kSync01,
       [] {
         std::string raw;
         for (int frame = 0; frame < 300; ++frame) {
           raw += withChecksum("SYNC01\x03\xE8\xC1\x48\x00\x00?"s) + "n";
         }
         return raw + "SYNC01\x03\xE8\xC1\x48"s;
       },
       {53, 60, 128, 333}},
      // Every byte high: a header at every byte, each frame rewriting the
      // next ones, never a byte of the log's own left between them.
      {"AllBytesHigh",
       {"INSTRUMENT \xFF\xFF a 2 AS b NONE", "V x a 2 BS b NONE", "W x a 8 BD b NONE",
        "CHECK SUM a 1 BU b NONE"},
       [] { return std::string(3000, '\xFF'); },
       {53, 54, 80, 301}},
      // Headers every 7 bytes, frames of 27: frames overlap by far.
      {"DenseOverlap",
       {"INSTRUMENT SYNC01 a 6 AS b NONE", "V x a 2 BU b NONE", "F x a 18 BX b NONE",
        "CHECK SUM a 1 BU b NONE"},
       [] {
         std::string raw(5000, '\xFF');
         for (std::size_t at = 0; at + 6 <= raw.size(); at += 7) raw.replace(at, 6, "SYNC01");
         return raw;
       },
       {109, 110, 150, 1000}},
      // Frames of the header's one byte: no frame reaches into the next piece.
      {"OneByteFrames",
       {"INSTRUMENT A a 1 AS b NONE"},
       [] {
         Bytes bytes(5);
         std::string raw;
         while (raw.size() < 3000) raw += bytes.of("AAB\xFF"s);
         return raw;
       },
       {5, 7, 64}},
      // Frames as long as pieces allow, straddling every boundary.
      {"LongestFrames",
       {"INSTRUMENT SYNC01 a 6 AS b NONE", "V x a 4 BU b NONE", "F x a 30000 BX b NONE",
        "CHECK SUM a 1 BU b NONE"},
       [] {
         std::string raw;
         for (int frame = 0; frame < 7; ++frame) {
           std::string body = "SYNC01" + std::string(30005, static_cast<char>(0xF0 + frame));
           body.replace(100 + frame * 1000, 6, "SYNC01");  // a header inside its values
           raw += withChecksum(body) + std::string(static_cast<std::size_t>(frame), 'z');
         }
         return raw;
       },
       {120045, 150000}},
  };
}

// The smallest piece size that the pieces take for `layout`.
std::size_t smallestPiece(const BinaryLayout& layout) {
  std::size_t size = 1;
  while (!binaryPiecesFit(layout, size)) ++size;
  return size;
}

class BinaryPiecesTest : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(BinaryPiecesTest, EveryThreadCountPieceAndBudgetGivesTheOneScan) {
  const PiecesCase& c = GetParam();
  const BinaryLayout layout = layoutOf(c.table);
  const std::string raw = c.log();
  std::vector<std::size_t> pieces = c.pieceSizes;
  pieces.push_back(smallestPiece(layout));
  for (const unsigned workers : {1u, 2u, 3u, 4u}) {
    for (const std::size_t piece : pieces) {
      ASSERT_TRUE(binaryPiecesFit(layout, piece)) << piece;
      for (const std::size_t budget : {std::size_t{1}, std::size_t{300}, std::size_t{4} << 20}) {
        BinaryScanTuning tuning;
        tuning.workers = workers;
        tuning.pieceSize = piece;
        tuning.outputBudget = budget;
        expectSameAsOneScan(layout, raw, tuning,
                            std::string(c.label) + ", " + std::to_string(workers) + " workers");
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// One crew lends its threads to conversion after conversion, as a caller of
// many short logs keeps one: each gives the one scan, with crews of no
// thread, of fewer threads than the workers asked, and of more.
TEST_P(BinaryPiecesTest, ACrewKeptForManyConversionsGivesTheOneScan) {
  const PiecesCase& c = GetParam();
  const BinaryLayout layout = layoutOf(c.table);
  const std::string raw = c.log();
  for (const unsigned crewSize : {0u, 1u, 2u, 4u}) {
    WorkerCrew crew(crewSize);
    ASSERT_EQ(crew.size(), crewSize);
    for (const unsigned workers : {2u, 3u, 4u}) {
      for (const std::size_t piece : {smallestPiece(layout), c.pieceSizes.front()}) {
        for (const std::size_t budget : {std::size_t{1}, std::size_t{4} << 20}) {
          BinaryScanTuning tuning;
          tuning.workers = workers;
          tuning.pieceSize = piece;
          tuning.outputBudget = budget;
          tuning.crew = &crew;
          expectSameAsOneScan(layout, raw, tuning,
                              std::string(c.label) + ", crew of " + std::to_string(crewSize) +
                                  ", " + std::to_string(workers) + " workers");
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BinaryPiecesTest, ::testing::ValuesIn(piecesCases()),
                         testing::CaseLabel());

// Takes rows until it has `limit` of them, then fails as a full disk does.
class FailingSink final : public FrameSink {
 public:
  explicit FailingSink(std::uint64_t limit) : limit_(limit) {}
  void begin(const Description&) override {}
  void rows(const RowBlock& block) override {
    if (failed()) ADD_FAILURE() << "rows after the sink failed";
    rows_ += block.rows();
  }
  bool failed() const override { return rows_ >= limit_; }
  bool finish(const Description&, bool) override { return !failed(); }
  std::uint64_t bytesWritten() const override { return 0; }

 private:
  std::uint64_t limit_;
  std::uint64_t rows_ = 0;
};

// A failing sink or a stop request ends the conversion wherever it comes: at
// the first piece, amid them or at the last, with threads of a crew or of
// its own, whether the workers have started, are scanning or wait for a
// piece, and it returns (a lost wake-up would hang here) with the failure.
TEST(BinaryPiecesEndTest, AFailedWriteOrAStopEndsTheConversionAnywhere) {
  const BinaryLayout layout = layoutOf(kAbOneField);
  std::string raw;
  for (unsigned frame = 0; frame < 300; ++frame) raw += "AB" + std::string(2, char(frame));
  const std::size_t piece = smallestPiece(layout);
  const std::uint64_t pieces = (raw.size() + piece - 1) / piece;
  WorkerCrew crew(4);
  for (WorkerCrew* const lent : {static_cast<WorkerCrew*>(nullptr), &crew}) {
    for (const unsigned workers : {2u, 3u, 4u}) {
      for (const std::uint64_t limit :
           {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{150}, std::uint64_t{299}}) {
        const std::string label = std::string(lent ? "crew" : "own threads") + ", " +
                                  std::to_string(workers) + " workers, ";
        ConversionStats stats;
        CapturingReporter reporter;
        FailingSink sink(limit);
        ScanOutcome outcome = ScanOutcome::kScanned;
        testing::convertBytes(raw, [&](std::FILE* rawFile, std::FILE*) {
          outcome = convertBinaryInPieces(layout, rawFile, sink, nullptr, reporter, {}, workers,
                                          piece, 1 << 20, stats, lent);
        });
        EXPECT_EQ(outcome, ScanOutcome::kWriteFailed) << label << "rows " << limit;
      }
      for (const std::uint64_t stopAt : {std::uint64_t{1}, std::uint64_t{2}, pieces / 2, pieces}) {
        const std::string label = std::string(lent ? "crew" : "own threads") + ", " +
                                  std::to_string(workers) + " workers, stop at read " +
                                  std::to_string(stopAt);
        ConversionStats stats;
        CapturingReporter reporter;
        RowRecordingSink sink;
        std::uint64_t asked = 0;
        ReadCallbacks reads;
        reads.stopRequested = [&] { return ++asked >= stopAt; };
        ScanOutcome outcome = ScanOutcome::kScanned;
        testing::convertBytes(raw, [&](std::FILE* rawFile, std::FILE*) {
          outcome = convertBinaryInPieces(layout, rawFile, sink, nullptr, reporter, reads, workers,
                                          piece, 1 << 20, stats, lent);
        });
        EXPECT_EQ(outcome, ScanOutcome::kReadFailed) << label;
        EXPECT_LE(stats.framesConverted, 300u) << label;
      }
    }
  }
}

// A log of one piece, of two and of a few, ending on a piece's boundary or
// amid one, gives the one scan with any crew: the workers then have less
// to do than there are of them.
TEST(BinaryPiecesEndTest, LogsOfFewPiecesGiveTheOneScan) {
  const BinaryLayout layout = layoutOf(kAbOneField);
  const std::size_t piece = smallestPiece(layout);
  for (const unsigned crewSize : {0u, 1u, 4u}) {
    WorkerCrew crew(crewSize);
    for (const std::size_t length :
         {piece - 1, piece, piece + 1, 2 * piece, 2 * piece + 3, 3 * piece, 5 * piece - 1}) {
      std::string raw;
      for (unsigned frame = 0; raw.size() < length; ++frame) {
        raw += "AB" + std::string(2, char(frame));
      }
      raw.resize(length);
      for (const unsigned workers : {2u, 4u}) {
        BinaryScanTuning tuning;
        tuning.workers = workers;
        tuning.pieceSize = piece;
        tuning.outputBudget = 1 << 20;
        tuning.crew = crewSize == 0 ? nullptr : &crew;
        expectSameAsOneScan(layout, raw, tuning,
                            "crew of " + std::to_string(crewSize) + ", log of " +
                                std::to_string(length) + ", " + std::to_string(workers) +
                                " workers");
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// Pieces of thousands of frames: a piece's rows fill the decoder's block many
// times over, and the blocks they are held in, of unlike sizes, several
// times; the rows go on whole, in stretches or from where a scan again met
// the piece's own. Rows too wide for the decoder's block are written where
// they are held.
TEST(BinaryPiecesEndTest, PiecesOfManyRowsGiveTheOneScan) {
  std::vector<std::string> wide = {"INSTRUMENT SYNC01 a 6 AS b NONE"};
  for (int field = 0; field < 40; ++field) wide.push_back("F x a 8 BD b NONE");
  wide.push_back("CHECK SUM a 1 BU b NONE");
  for (const std::vector<std::string>& table : {kSync01, wide}) {
    const BinaryLayout layout = layoutOf(table);
    Bytes bytes(3);
    std::string raw;
    while (raw.size() < 300000) {
      std::string frame = "SYNC01" + std::string(layout.frameLength - 6, '\0');
      for (std::size_t at = 6; at + 1 < frame.size(); ++at) {
        frame[at] = static_cast<char>(bytes.below(256));
      }
      raw += withChecksum(frame);
      if (bytes.below(50) == 0) raw += bytes.of("xyz\0"s);
    }
    for (const unsigned workers : {2u, 3u}) {
      for (const std::size_t piece :
           {std::size_t{16384}, std::size_t{50001}, std::size_t{100003}}) {
        for (const std::size_t budget : {std::size_t{5000}, std::size_t{4} << 20}) {
          BinaryScanTuning tuning;
          tuning.workers = workers;
          tuning.pieceSize = piece;
          tuning.outputBudget = budget;
          expectSameAsOneScan(
              layout, raw, tuning,
              std::to_string(table.size()) + " records, " + std::to_string(workers) + " workers");
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

// Random tables, with checksum records anywhere, over random logs dense with
// header texts: the pieces give the one scan's output at random piece sizes.
TEST(BinaryPiecesRandomTest, RandomLogsGiveTheOneScan) {
  Bytes bytes(0x9E3779B97F4A7C15ull);
  const char* const encodings[] = {"BS", "BU", "BF", "BD", "BX", "LS", "LU", "LF", "LD", "LX"};
  const int sizes[] = {0, 1, 2, 4, 8, 3, 40};
  for (int round = 0; round < 150; ++round) {
    std::vector<std::string> lines{"INSTRUMENT AB a " + std::to_string(bytes.below(3)) +
                                   " AS b NONE"};
    for (std::uint64_t index = 1 + bytes.below(6); index > 0; --index) {
      lines.push_back(bytes.below(3) == 0
                          ? "CHECK SUM a " + std::to_string(bytes.below(2)) + " BU b NONE"
                          : "F x a " + std::to_string(sizes[bytes.below(7)]) + " " +
                                encodings[bytes.below(10)] + " b NONE");
    }
    FieldTable table = testing::tableOf(lines);
    SilentReporter silent;
    const std::int32_t frameLength = prepareBinaryLayout(table, silent);
    if (frameLength == 0) continue;
    const BinaryLayout layout = makeBinaryLayout(table, frameLength);
    std::string raw;
    for (std::uint64_t at = 2000 + bytes.below(3000); at > 0; --at)
      raw += bytes.of("AB\x00\x7D\xFF"s);
    BinaryScanTuning tuning;
    tuning.workers = 2 + static_cast<unsigned>(bytes.below(3));
    tuning.pieceSize = smallestPiece(layout) + bytes.below(200);
    tuning.outputBudget = 1 + bytes.below(2000);
    expectSameAsOneScan(layout, raw, tuning, "round " + std::to_string(round));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// A log from a pipe, whose length nothing tells, gives the same as a file.
#if !defined(_WIN32)
TEST(BinaryPiecesPipeTest, LogFromAPipeGivesTheOneScan) {
  const BinaryLayout layout = layoutOf(kAbOneField);
  std::string raw;
  for (int frame = 0; frame < 3000; ++frame) raw += "AB\x42\x41\x00\x01\x41\x42"s + "x";
  BinaryScanTuning tuning;
  tuning.workers = 1;
  const Result expected = convertTuned(layout, raw, tuning, false);
  tuning.workers = 3;
  tuning.pieceSize = 100;
  const testing::TempDir dir;
  const std::string rawPath = dir.file("raw");
  testing::writeFile(rawPath, raw);
  std::string text = testing::convertBytes("", [&](std::FILE*, std::FILE* outFile) {
    std::FILE* fromPipe = ::popen(("cat '" + rawPath + "'").c_str(), "r");
    ASSERT_NE(fromPipe, nullptr);
    TextColumnSink sink(outFile);
    sink.begin(layout.description);
    CapturingReporter reporter;
    ConversionStats stats;
    EXPECT_EQ(convertBinaryFramesTuned(layout, fromPipe, sink, reporter, {}, tuning, stats),
              ScanOutcome::kScanned);
    EXPECT_EQ(stats.framesConverted, expected.stats.framesConverted);
    EXPECT_EQ(stats.bytesRead, raw.size());
    EXPECT_TRUE(sink.finish(layout.description, true));
    ::pclose(fromPipe);
  });
  EXPECT_TRUE(testing::sameBytes(text, expected.output));
}
#endif

}  // namespace
}  // namespace plenvik
