#include "binary/binary_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "plenvik/binary_layout.h"
#include "sinks/text_column_sink.h"
#include "testing/test_support.h"

namespace plenvik {
namespace {

using namespace std::string_literals;
using testing::CapturingReporter;
using testing::tableOf;

const std::vector<std::string> kSync01 = {"INSTRUMENT SYNC01 a 6 AS b NONE",
                                          "SPEED x a 2 BU b NONE", "TEMP x a 4 BF b NONE",
                                          "CHECK SUM a 1 BU b NONE"};
const std::string kGoodFrame = "SYNC01\x03\xE8\xC1\x48\x00\x00\x6E"s;

BinaryLayout layoutOf(const std::vector<std::string>& lines) {
  FieldTable table = tableOf(lines);
  SilentReporter silent;
  const std::int32_t frameLength = prepareBinaryLayout(table, silent);
  EXPECT_GT(frameLength, 0);
  return makeBinaryLayout(table, frameLength);
}

// The column text of a whole scan of `raw`.
std::string convert(const std::vector<std::string>& lines, std::string_view raw, Reporter& reporter,
                    ConversionStats* stats = nullptr) {
  const BinaryLayout layout = layoutOf(lines);
  ConversionStats local;
  return testing::convertBytes(raw, [&](std::FILE* rawFile, std::FILE* outFile) {
    TextColumnSink sink(outFile);
    sink.begin(layout.description);
    EXPECT_EQ(convertBinaryFrames(layout, rawFile, sink, reporter, {}, 0, stats ? *stats : local),
              ScanOutcome::kScanned);
    EXPECT_TRUE(sink.finish(layout.description, true));
  });
}

// The plain reference of a scan: the whole log in memory, every header
// occurrence whose frame lies wholly in it (the byte a checksum record of size
// 0 at the end tests counts as the frame's) decoded in place, in log order, by
// a fresh decoder as if it were the first; the others counted.
std::string decodeFrameByFrame(const BinaryLayout& layout, std::string bytes, Reporter& reporter,
                               ConversionStats* counted = nullptr) {
  ConversionStats stats;
  std::uint64_t frameBytes = layout.frameLength;
  for (const std::size_t offset : layout.checksumOffsets) {
    frameBytes = std::max<std::uint64_t>(frameBytes, offset + 1);
  }
  std::string text = testing::convertBytes("", [&](std::FILE*, std::FILE* outFile) {
    TextColumnSink sink(outFile);
    sink.begin(layout.description);
    RowBlock row(layout.description, 1);
    for (std::size_t at = 0; !layout.header.empty() && at < bytes.size(); ++at) {
      if (bytes.compare(at, layout.header.size(), layout.header) != 0) continue;
      if (at + frameBytes > bytes.size()) {
        ++stats.headersTooCloseToEnd;
        continue;
      }
      if (frameBytes > kMaxFrameLength) {
        ++stats.framesTooLong;
        continue;
      }
      BinaryFrameDecoder(layout, reporter).decode(bytes.data() + at, 0, 0, stats, row);
      sink.rows(row);
      row.clear();
      ++stats.framesConverted;
    }
    sink.finish(layout.description, true);
  });
  if (counted != nullptr) *counted = stats;
  return text;
}

TEST(BinaryFrameDecoderTest, DecodesAndReversesInPlace) {
  const BinaryLayout layout = layoutOf(kSync01);
  ASSERT_EQ(layout.frameLength, 13u);
  std::string buffer = kGoodFrame + "!";
  CapturingReporter streams;
  ConversionStats stats;
  const std::string out = testing::convertBytes("", [&](std::FILE*, std::FILE* outFile) {
    TextColumnSink sink(outFile);
    sink.begin(layout.description);
    RowBlock row(layout.description, 1);
    BinaryFrameDecoder(layout, streams).decode(buffer.data(), 0, 0, stats, row);
    sink.rows(row);
    sink.finish(layout.description, true);
  });
  EXPECT_EQ(out, "1000 -12.500000 \r\n");
  EXPECT_EQ(buffer, "SYNC01\xE8\x03\x00\x00\x48\xC1\x6E!"s);
  EXPECT_EQ(streams.out(), "");
}

// A decoder kept for another stretch of a log, in bytes loaded anew at an
// earlier position, decodes it as a fresh one would: its checksum sums are
// taken afresh, not slid from bytes that are no longer there.
TEST(BinaryFrameDecoderTest, RestartedDecodesAsANewOne) {
  const BinaryLayout layout = layoutOf(kSync01);
  CapturingReporter streams;
  ConversionStats stats;
  BinaryFrameDecoder decoder(layout, streams);
  const auto decodeInto = [&](std::string& bytes, std::uint64_t position) {
    return testing::convertBytes("", [&](std::FILE*, std::FILE* outFile) {
      TextColumnSink sink(outFile);
      sink.begin(layout.description);
      RowBlock row(layout.description, 1);
      decoder.decode(bytes.data(), position, position, stats, row);
      sink.rows(row);
      sink.finish(layout.description, true);
    });
  };
  std::string first = kGoodFrame + "!";
  EXPECT_EQ(decodeInto(first, 100), "1000 -12.500000 \r\n");
  decoder.restart();
  std::string second = kGoodFrame.substr(0, 12) + "\x9C!";
  EXPECT_EQ(decodeInto(second, 0), "1000 -12.500000 \r\n");
  EXPECT_EQ(streams.out(), "Error: Checksum mismatch 6e 9c\n");
  EXPECT_EQ(stats.checksumMismatches, 1u);
}

struct HeaderFreeCase {
  const char* label;
  char headerFirst;
  char fill;
  friend void PrintTo(const HeaderFreeCase& c, std::ostream* out) { *out << c.label; }
};

class HeaderFreeLengthTest : public ::testing::TestWithParam<HeaderFreeCase> {};

// At every frame length up to 140 bytes, with the header's first byte at
// every offset of the frame, or at none but the byte just past it: whatever a
// look at each of the frame's bytes behind its first says. Fills one bit or
// one borrow away from the header's byte would show a test that is not exact.
TEST_P(HeaderFreeLengthTest, AnswersWhatALookAtEveryByteAnswers) {
  const HeaderFreeCase& c = GetParam();
  CapturingReporter streams;
  for (std::size_t length = 3; length <= 140; ++length) {
    std::vector<std::string> lines = {"INSTRUMENT $ a 1 AS b NONE", "V x a 2 BU b NONE"};
    if (length > 3) lines.push_back("P x a " + std::to_string(length - 3) + " BS b NONE");
    BinaryLayout layout = layoutOf(lines);
    ASSERT_EQ(layout.frameLength, length);
    layout.header = std::string(1, c.headerFirst);
    const BinaryFrameDecoder decoder(layout, streams);
    for (std::size_t at = 0; at <= length; ++at) {
      std::string bytes(length + 1, c.fill);
      bytes[at] = c.headerFirst;
      const bool held = std::memchr(bytes.data() + 1, c.headerFirst, length - 1) != nullptr;
      ASSERT_EQ(decoder.headerFreeLength(bytes.data()), held ? 1u : length)
          << "length " << length << ", header byte at " << at;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HeaderFreeLengthTest,
                         ::testing::Values(HeaderFreeCase{"EveryByteFF", '\xFF', '\xFF'},
                                           HeaderFreeCase{"HeaderFFFillFE", '\xFF', '\xFE'},
                                           HeaderFreeCase{"HeaderZeroFillOne", '\0', '\x01'},
                                           HeaderFreeCase{"HeaderOneFillZero", '\x01', '\0'},
                                           HeaderFreeCase{"HeaderHighBitFlipped", '\x24', '\xA4'},
                                           HeaderFreeCase{"HeaderZeroFillFF", '\0', '\xFF'},
                                           HeaderFreeCase{"Text", '$', 'x'}),
                         [](const ::testing::TestParamInfo<HeaderFreeCase>& info) {
                           return std::string(info.param.label);
                         });

// Each field keeps its own class and value in its row, a field whose record
// gives no type is a double 0 (the bytes of a 4-byte one reversed all the
// same), and the verdict follows.
TEST(BinaryFrameDecoderTest, RowsKeepEachFieldsClass) {
  const BinaryLayout layout =
      layoutOf({"INSTRUMENT AB a 2 AS b NONE", "I16 x a 2 BS b NONE", "U16 x a 2 BU b NONE",
                "I32 x a 4 BS b NONE", "U32 x a 4 BU b NONE", "F32 x a 4 BF b NONE",
                "F64 x a 8 BD b NONE", "RAW x a 4 BX b NONE", "CHECK SUM a 1 BU b NONE"});
  const ValueClass expected[] = {ValueClass::kInt16,  ValueClass::kUInt16,  ValueClass::kInt32,
                                 ValueClass::kUInt32, ValueClass::kSingle,  ValueClass::kDouble,
                                 ValueClass::kDouble, ValueClass::kLogical, ValueClass::kUInt64};
  ASSERT_EQ(layout.description.columns.size(), std::size(expected));
  for (std::size_t column = 0; column < std::size(expected); ++column) {
    EXPECT_EQ(layout.description.columns[column].valueClass, expected[column]) << column;
  }
  EXPECT_FALSE(layout.description.columns[6].decoded);
  EXPECT_EQ(layout.description.columns[7].variableName, "checksum_ok");
  std::string frame =
      "AB\x80\x00\xFF\xFF\x80\x00\x00\x00\xFF\xFF\xFF\xFF\xBF\xC0\x00\x00"
      "\x3E\x7A\xD7\xF2\x9A\xBC\xAF\x48\x01\x02\x03\x04"s;
  frame += static_cast<char>(0u - std::accumulate(frame.begin(), frame.end(), 0u));
  RowBlock rows(layout.description, 1);
  ConversionStats stats;
  SilentReporter silent;
  const std::uint64_t position = std::uint64_t{5} << 32;
  BinaryFrameDecoder(layout, silent).decode(frame.data(), position, 0, stats, rows);
  ASSERT_EQ(rows.rows(), 1u);
  const auto at = [&](std::size_t column, auto value) {
    std::memcpy(&value, rows.columnData(column), sizeof value);
    return value;
  };
  EXPECT_EQ(at(0, std::int16_t{}), -32768);
  EXPECT_EQ(at(1, std::uint16_t{}), 65535);
  EXPECT_EQ(at(2, std::int32_t{}), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(at(3, std::uint32_t{}), 4294967295u);
  EXPECT_EQ(at(4, float{}), -1.5f);
  EXPECT_EQ(at(5, double{}), 1e-7);
  EXPECT_EQ(at(6, double{}), 0.0);
  EXPECT_EQ(frame.substr(26, 4), "\x04\x03\x02\x01"s);
  EXPECT_EQ(at(7, std::uint8_t{}), 1);
  EXPECT_EQ(at(8, std::uint64_t{}), position);
  EXPECT_EQ(layout.description.columns[8].variableName, "frame_offset");
  EXPECT_EQ(stats.checksumMismatches, 0u);
}

// Turning over the fields that decoding reverses gives back the frame as it
// was, and turning over the frame as it was gives what decoding left: fields
// of every encoding and size in both byte orders, distinct bytes throughout.
TEST(ReversedFieldsTest, TurnOverWhatDecodingRewrote) {
  const BinaryLayout layout = layoutOf(
      {"INSTRUMENT AB a 2 AS b NONE", "A x a 1 BU b NONE", "B x a 2 BS b NONE", "C x a 2 LU b NONE",
       "D x a 4 BF b NONE", "E x a 4 LS b NONE", "F x a 8 BD b NONE", "G x a 8 LD b NONE",
       "H x a 2 BX b NONE", "I x a 4 BX b NONE", "J x a 8 BX b NONE", "K x a 3 BX b NONE",
       "L x a 4 LX b NONE", "CHECK SUM a 1 BU b NONE", "M x a 2 BU b NONE"});
  std::string original = "AB";
  while (original.size() < layout.frameLength) original += static_cast<char>(original.size());
  std::string decoded = original;
  RowBlock rows(layout.description, 1);
  ConversionStats stats;
  SilentReporter silent;
  BinaryFrameDecoder(layout, silent).decode(decoded.data(), 0, 0, stats, rows);
  ASSERT_NE(decoded, original);
  const ReversedFields reversed(layout);
  std::string turned = decoded;
  reversed.turnOver(turned.data());
  EXPECT_TRUE(testing::sameBytes(turned, original));
  turned = original;
  reversed.turnOver(turned.data());
  EXPECT_TRUE(testing::sameBytes(turned, decoded));
}

// One value of every type an encoding names, at its extremes, in both byte
// orders: the class and the value in the typed outputs, the token in the
// column text, and what decoding leaves in the log.
struct EncodingCase {
  std::string label;
  char order;             // 'B' or 'L'
  char letter;            // 'S', 'U', 'F', 'D'
  int size;               // bytes
  std::string bigEndian;  // the value's bytes, most significant first
  ValueClass valueClass;  // in the typed outputs
  std::string native;     // the typed value's bytes in memory
  std::string text;       // the column text's token
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.label; }

template <typename T>
std::string bytesOf(T value) {
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// The big-endian text rules hold for both orders, except that a big-endian
// integer of 1 or 8 bytes has always been "0.0" in the column text.
std::vector<EncodingCase> encodingCases() {
  struct Value {
    const char* name;
    char letter;
    std::string bigEndian;
    ValueClass valueClass;
    std::string native;
    std::string text;
  };
  using L = std::numeric_limits<double>;
  const std::string dblMax =
      "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955"
      "86327668781715404589535143824642343213268894641827684675467035375169860499105765512820762"
      "45490090389328944075868508455133942304583236903222948165808559332123348274797826204144723"
      "168738177180919299881250404026184124858368.000000";
  const std::string fltMax = "340282346638528859811704183484516925440.000000";
  const Value values[] = {
      {"Min", 'S', "\x80"s, ValueClass::kInt8, bytesOf(std::int8_t{-128}), "-128"},
      {"Max", 'S', "\x7F"s, ValueClass::kInt8, bytesOf(std::int8_t{127}), "127"},
      {"MinusOne", 'S', "\xFF"s, ValueClass::kInt8, bytesOf(std::int8_t{-1}), "-1"},
      {"Max", 'U', "\xFF"s, ValueClass::kUInt8, bytesOf(std::uint8_t{255}), "255"},
      {"Zero", 'U', "\x00"s, ValueClass::kUInt8, bytesOf(std::uint8_t{0}), "0"},
      {"Min", 'S', "\x80\x00"s, ValueClass::kInt16, bytesOf(std::int16_t{-32768}), "-32768"},
      {"Max", 'S', "\x7F\xFF"s, ValueClass::kInt16, bytesOf(std::int16_t{32767}), "32767"},
      {"Max", 'U', "\xFF\xFF"s, ValueClass::kUInt16, bytesOf(std::uint16_t{65535}), "65535"},
      {"One", 'U', "\x00\x01"s, ValueClass::kUInt16, bytesOf(std::uint16_t{1}), "1"},
      {"Min", 'S', "\x80\x00\x00\x00"s, ValueClass::kInt32,
       bytesOf(std::numeric_limits<std::int32_t>::min()), "-2147483648"},
      {"Max", 'S', "\x7F\xFF\xFF\xFF"s, ValueClass::kInt32,
       bytesOf(std::numeric_limits<std::int32_t>::max()), "2147483647"},
      {"Max", 'U', "\xFF\xFF\xFF\xFF"s, ValueClass::kUInt32, bytesOf(std::uint32_t{4294967295u}),
       "4294967295"},
      {"Min", 'S', "\x80\x00\x00\x00\x00\x00\x00\x00"s, ValueClass::kInt64,
       bytesOf(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {"Max", 'S', "\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s, ValueClass::kInt64,
       bytesOf(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
      {"MinusTwo", 'S', "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFE"s, ValueClass::kInt64,
       bytesOf(std::int64_t{-2}), "-2"},
      {"Max", 'U', "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s, ValueClass::kUInt64,
       bytesOf(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {"TopBit", 'U', "\x80\x00\x00\x00\x00\x00\x00\x00"s, ValueClass::kUInt64,
       bytesOf(std::uint64_t{1} << 63), "9223372036854775808"},
      {"EveryByte", 'U', "\x01\x02\x03\x04\x05\x06\x07\x08"s, ValueClass::kUInt64,
       bytesOf(std::uint64_t{0x0102030405060708}), "72623859790382856"},
      {"Max", 'F', "\x7F\x7F\xFF\xFF"s, ValueClass::kSingle,
       bytesOf(std::numeric_limits<float>::max()), fltMax},
      {"Lowest", 'F', "\xFF\x7F\xFF\xFF"s, ValueClass::kSingle,
       bytesOf(std::numeric_limits<float>::lowest()), "-" + fltMax},
      {"MinusZero", 'F', "\x80\x00\x00\x00"s, ValueClass::kSingle, bytesOf(-0.0f), "-0.000000"},
      {"Denormal", 'F', "\x00\x00\x00\x01"s, ValueClass::kSingle,
       bytesOf(std::numeric_limits<float>::denorm_min()), "0.000000"},
      {"NaN", 'F', "\x7F\xC0\x00\x00"s, ValueClass::kSingle, "\x00\x00\xC0\x7F"s, "nan"},
      {"MinusNaN", 'F', "\xFF\xC0\x00\x00"s, ValueClass::kSingle, "\x00\x00\xC0\xFF"s, "-nan"},
      {"Inf", 'F', "\x7F\x80\x00\x00"s, ValueClass::kSingle,
       bytesOf(std::numeric_limits<float>::infinity()), "inf"},
      {"MinusInf", 'F', "\xFF\x80\x00\x00"s, ValueClass::kSingle,
       bytesOf(-std::numeric_limits<float>::infinity()), "-inf"},
      {"Max", 'D', "\x7F\xEF\xFF\xFF\xFF\xFF\xFF\xFF"s, ValueClass::kDouble, bytesOf(L::max()),
       dblMax},
      {"MinusZero", 'D', "\x80\x00\x00\x00\x00\x00\x00\x00"s, ValueClass::kDouble, bytesOf(-0.0),
       "-0.000000"},
      {"NaN", 'D', "\x7F\xF8\x00\x00\x00\x00\x00\x00"s, ValueClass::kDouble,
       "\x00\x00\x00\x00\x00\x00\xF8\x7F"s, "nan"},
      {"Inf", 'D', "\x7F\xF0\x00\x00\x00\x00\x00\x00"s, ValueClass::kDouble, bytesOf(L::infinity()),
       "inf"},
      {"MinusInf", 'D', "\xFF\xF0\x00\x00\x00\x00\x00\x00"s, ValueClass::kDouble,
       bytesOf(-L::infinity()), "-inf"},
      {"Pi", 'D', "\x40\x09\x21\xFB\x54\x44\x2D\x18"s, ValueClass::kDouble,
       bytesOf(3.141592653589793), "3.141593"},
  };
  std::vector<EncodingCase> cases;
  for (const char order : {'B', 'L'}) {
    for (const Value& value : values) {
      const int size = static_cast<int>(value.bigEndian.size());
      const bool oldZero =
          order == 'B' && (value.letter == 'S' || value.letter == 'U') && (size == 1 || size == 8);
      cases.push_back({std::string{order, value.letter} + std::to_string(size) + "_" + value.name,
                       order, value.letter, size, value.bigEndian, value.valueClass, value.native,
                       oldZero ? "0.0" : value.text});
    }
    // Sizes that name no type: a double 0, the field's room taken.
    for (const auto& [letter, size] : {std::pair{'F', 2}, std::pair{'F', 8}, std::pair{'D', 4},
                                       std::pair{'U', 3}, std::pair{'S', 16}}) {
      cases.push_back({std::string{order, letter} + std::to_string(size) + "_NoType", order, letter,
                       size,
                       std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B"
                                   "\x0C\x0D\x0E\x0F\x10",
                                   static_cast<std::size_t>(size)),
                       ValueClass::kDouble, bytesOf(0.0), "0.0"});
    }
  }
  return cases;
}

class EncodingTableTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingTableTest, ClassValueTextAndLogBytes) {
  const EncodingCase& c = GetParam();
  // The field between the header and a little-endian one of 7, which shows
  // where decoding went on.
  const std::vector<std::string> lines = {
      "INSTRUMENT AB a 2 AS b NONE",
      "V x a " + std::to_string(c.size) + " " + std::string{c.order, c.letter} + " b NONE",
      "W x a 2 LU b NONE"};
  const std::string stored =
      c.order == 'B' ? c.bigEndian : std::string(c.bigEndian.rbegin(), c.bigEndian.rend());
  std::string frame = "AB" + stored + "\x07\x00"s;
  const BinaryLayout layout = layoutOf(lines);
  ASSERT_EQ(layout.description.columns.size(), 3u);
  EXPECT_EQ(layout.description.columns[0].valueClass, c.valueClass);

  RowBlock rows(layout.description, 1);
  ConversionStats stats;
  SilentReporter silent;
  std::string buffer = frame;
  BinaryFrameDecoder(layout, silent).decode(buffer.data(), 0, 0, stats, rows);
  ASSERT_EQ(rows.rows(), 1u);
  const std::string typed(reinterpret_cast<const char*>(rows.columnData(0)), c.native.size());
  EXPECT_EQ(typed, c.native);
  std::uint16_t after = 0;
  std::memcpy(&after, rows.columnData(1), sizeof after);
  EXPECT_EQ(after, 7);
  // Big-endian fields of 2, 4 and 8 bytes are reversed in place, whatever
  // their type; little-endian ones lie as they were.
  std::string expectedLog = frame;
  if (c.order == 'B' && (c.size == 2 || c.size == 4 || c.size == 8)) {
    std::reverse(expectedLog.begin() + 2, expectedLog.begin() + 2 + c.size);
  }
  EXPECT_EQ(buffer, expectedLog);

  CapturingReporter streams;
  EXPECT_EQ(convert(lines, frame, streams), c.text + " 7 \r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, EncodingTableTest, ::testing::ValuesIn(encodingCases()),
                         testing::CaseLabel());

struct ScanCase {
  const char* label;
  std::vector<std::string> table;
  std::string raw;
  std::string expected;
  std::string messages;  // checksum messages
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.label; }

class BinaryScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(BinaryScanTest, ConvertsEveryHeaderWithAFrameAfterIt) {
  const ScanCase& c = GetParam();
  CapturingReporter streams;
  EXPECT_EQ(convert(c.table, c.raw, streams), c.expected);
  EXPECT_EQ(streams.out(), c.messages);
  EXPECT_EQ(streams.err(), "");
}

const std::vector<std::string> kAb = {"INSTRUMENT AB a 2 AS b NONE", "V x a 2 BU b NONE"};
const std::vector<std::string> kMixedOrders = {"INSTRUMENT AB a 2 AS b NONE", "V x a 2 BU b NONE",
                                               "W x a 2 LU b NONE",           "X x a 4 LF b NONE",
                                               "Y x a 8 BD b NONE",           "Z x a 8 LS b NONE",
                                               "CHECK SUM a 1 BU b NONE"};
const std::string kMixedFrame =
    "AB\x03\xE8\xE8\x03\x00\x00\x48\xC1\x40\x09\x21\xFB\x54\x44\x2D\x18"
    "\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x65"s;

INSTANTIATE_TEST_SUITE_P(
    Cases, BinaryScanTest,
    ::testing::Values(
        ScanCase{"OneFrame", kSync01, kGoodFrame + "x", "1000 -12.500000 \r\n", ""},
        ScanCase{"BadChecksum", kSync01, kGoodFrame.substr(0, 12) + "\x9C" + "x",
                 "1000 -12.500000 \r\n", "Error: Checksum mismatch 6e 9c\n"},
        ScanCase{"ExactlyOneFrame", kSync01, kGoodFrame, "1000 -12.500000 \r\n", ""},
        ScanCase{"TwoFramesNoSpare", kSync01, kGoodFrame + kGoodFrame,
                 "1000 -12.500000 \r\n1000 -12.500000 \r\n", ""},
        ScanCase{"TwoFramesAndSpare", kSync01, kGoodFrame + kGoodFrame + "x",
                 "1000 -12.500000 \r\n1000 -12.500000 \r\n", ""},
        ScanCase{"ReversedValueBecomesHeader", kAb, "\x41\x42\x42\x41\x00\x00\x00"s,
                 "16961 \r\n0 \r\n", ""},
        ScanCase{"ReversedValueHidesHeader", kAb, "\x41\x42\x41\x42\x00\x00\x00"s, "16706 \r\n",
                 ""},
        // The search after a frame may pass over its bytes only where none of
        // them begins a header: here the frame's last byte does.
        ScanCase{"HeaderBeginsAtAFramesLastByte",
                 {"INSTRUMENT AB a 2 AS b NONE", "V x a 2 BU b NONE", "W x a 1 BU b NONE"},
                 "AB\x00\x00\x41\x42\x00\x00\x00"s,
                 "0 0.0 \r\n0 0.0 \r\n",
                 ""},
        ScanCase{"ReversalInsideAFieldMakesAHeader",
                 {"INSTRUMENT AB a 2 AS b NONE", "V x a 4 BU b NONE"},
                 "AB\x00\x00\x42\x41\x00\x00\x00\x00"s,
                 "16961 \r\n0 \r\n",
                 ""},
        // A header record of size 0: the field that follows covers the
        // header's own first byte and turns it over.
        ScanCase{"FieldOverTheHeadersFirstByte",
                 {"INSTRUMENT AB a 0 AS b NONE", "V x a 2 BU b NONE"},
                 "\x41\x42\x41\x42x"s,
                 "16706 \r\n16706 \r\n",
                 ""},
        ScanCase{"Signed16",
                 {"INSTRUMENT AB a 2 AS b NONE", "V x a 2 BS b NONE"},
                 "AB\xFF\x9Cx"s,
                 "-100 \r\n",
                 ""},
        ScanCase{"Signed32Unsigned32",
                 {"INSTRUMENT AB a 2 AS b NONE", "V x a 4 BS b NONE", "W x a 4 BU b NONE"},
                 "AB\xFF\xFF\xFF\xFE\xFF\xFF\xFF\xFEx"s,
                 "-2 4294967294 \r\n",
                 ""},
        ScanCase{"Double",
                 {"INSTRUMENT AB a 2 AS b NONE", "V x a 8 BD b NONE"},
                 "AB\x40\x09\x21\xFB\x54\x44\x2D\x18x"s,
                 "3.141593 \r\n",
                 ""},
        ScanCase{"NotDecodedFields",
                 {"INSTRUMENT AB a 2 AS b NONE", "V x a 4 BX b NONE", "W x a 0 BU b NONE",
                  "Y x a 2 BU b NONE"},
                 "AB\x01\x02\x03\x04\x00\x05x"s,
                 "0.0 0.0 5 \r\n",
                 ""},
        ScanCase{"SecondInstrumentRecordDecoded",
                 {"INSTRUMENT AB a 2 AS b NONE", "INSTRUMENT x a 2 AS b NONE"},
                 "AB\x00\x07x"s,
                 "7 \r\n",
                 ""},
        ScanCase{"RecordAfterChecksumStartsAtIt",
                 {"INSTRUMENT AB a 2 AS b NONE", "CHECK SUM a 1 BU b NONE", "V x a 2 BU b NONE"},
                 "AB\x7D\x01xy"s,
                 "32001 \r\n",
                 ""},
        ScanCase{
            "TwoChecksumRecordsTestOneByte",
            {"INSTRUMENT AB a 2 AS b NONE", "CHECK SUM a 1 BU b NONE", "CHECK SUM a 1 BU b NONE"},
            "AB\x00\x00x"s,
            "\r\n",
            "Error: Checksum mismatch 7d 0\nError: Checksum mismatch 7d 0\n"},
        ScanCase{"ChecksumOfSizeZeroAtTheEnd",
                 {"INSTRUMENT AB a 2 AS b NONE", "V x a 1 BU b NONE", "CHECK SUM a 0 BU b NONE"},
                 "AB\x01\x7C"s,
                 "0.0 \r\n",
                 ""},
        ScanCase{"InstrumentRecordAlone",
                 {"INSTRUMENT SYNC01 a 6 AS b NONE"},
                 "SYNC01xSYNC01",
                 "\r\n\r\n",
                 ""},
        ScanCase{"EmptyHeader",
                 {"INSTRUMENT  a 2 AS b NONE", "V x a 2 BU b NONE"},
                 "AB\x00\x01x"s,
                 "",
                 ""},
        ScanCase{"NoHeader", kSync01, "SYNC02\x03\xE8\xC1\x48\x00\x00\x6Ex"s, "", ""},
        ScanCase{"Empty", kSync01, "", "", ""},
        ScanCase{"HeaderLongerThanItsSize",
                 {"INSTRUMENT ABCD a 2 AS b NONE", "V x a 2 BU b NONE"},
                 "ABCDx",
                 "17220 \r\n",
                 ""},
        // Both byte orders in one frame, under one checksum; the little-endian
        // fields are summed as they lie.
        ScanCase{"MixedByteOrdersWithChecksum", kMixedOrders, kMixedFrame + "x",
                 "1000 1000 -12.500000 3.141593 -2 \r\n", ""},
        ScanCase{"MixedByteOrdersBadChecksum", kMixedOrders,
                 kMixedFrame.substr(0, 26) + "\x66" + "x", "1000 1000 -12.500000 3.141593 -2 \r\n",
                 "Error: Checksum mismatch 65 66\n"},
        // The first frame's big-endian field, reversed in place, makes the
        // header of a second frame whose little-endian field lies in it: that
        // field is read from the reversed bytes (22 11), where it lies.
        ScanCase{"ReversalMakesAFrameWhoseLittleEndianFieldItRewrote",
                 {"INSTRUMENT AB a 2 AS b NONE", "W x a 2 LU b NONE", "V x a 4 BU b NONE"},
                 "AB\x34\x12\x11\x22\x42\x41\x00\x00\x00\x05"s,
                 "4660 287457857 \r\n4386 5 \r\n",
                 ""},
        // A little-endian field is never rewritten, so a header in it stays a
        // header, and the frame it starts is decoded as well.
        ScanCase{"LittleEndianFieldKeepsAHeader",
                 {"INSTRUMENT AB a 2 AS b NONE", "W x a 2 LU b NONE"},
                 "\x41\x42\x41\x42\x00\x00\x00"s,
                 "16961 \r\n0 \r\n",
                 ""},
        ScanCase{
            "SpecialFloats",
            {"INSTRUMENT AB a 2 AS b NONE", "V x a 4 BF b NONE", "W x a 4 BF b NONE",
             "X x a 4 BF b NONE", "Y x a 8 BD b NONE"},
            "AB\x7F\xC0\x00\x00\xFF\x80\x00\x00\x80\x00\x00\x00\xFF\xF8\x00\x00\x00\x00\x00\x00x"s,
            "nan -inf -0.000000 -nan \r\n",
            ""}),
    testing::CaseLabel());

// Instruments that send spectra or pings send frames of kilobytes; their
// checksums must hold whatever the bytes.
struct LongFrameCase {
  const char* label;
  std::size_t fieldSize;
  char fill;
  int checksumError;  // added to the right checksum byte
  std::string messages;
};

void PrintTo(const LongFrameCase& c, std::ostream* os) { *os << c.label; }

class LongFrameTest : public ::testing::TestWithParam<LongFrameCase> {};

TEST_P(LongFrameTest, ChecksumCoversTheWholeFrame) {
  const LongFrameCase& c = GetParam();
  const std::vector<std::string> lines = {
      "INSTRUMENT SYNC01 a 6 AS b NONE",
      "SPECTRUM x a " + std::to_string(c.fieldSize) + " BX b NONE", "CHECK SUM a 1 BU b NONE"};
  std::string frame = "SYNC01" + std::string(c.fieldSize, c.fill);
  unsigned sum = 0;
  for (const char byte : frame) sum += static_cast<unsigned char>(byte);
  frame += static_cast<char>((0u - sum + static_cast<unsigned>(c.checksumError)) & 0xFFu);
  CapturingReporter streams;
  ConversionStats stats;
  EXPECT_EQ(convert(lines, frame + frame + "x", streams, &stats), "0.0 \r\n0.0 \r\n");
  EXPECT_EQ(streams.out(), c.messages + c.messages);
  EXPECT_EQ(stats.checksumMismatches, c.messages.empty() ? 0u : 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, LongFrameTest,
                         ::testing::Values(LongFrameCase{"AllHighBytesRight", 4000, '\xFF', 0, ""},
                                           LongFrameCase{"AllHighBytesWrong", 4000, '\xFF', 1,
                                                         "Error: Checksum mismatch 2 3\n"},
                                           LongFrameCase{"SixtyFourKiBRight", 65536, '\xFE', 0, ""},
                                           LongFrameCase{"OddLengthRight", 4093, '\x80', 0, ""}),
                         testing::CaseLabel());

// The checksum messages of the plain reference's walk (decodeFrameByFrame),
// each sum taken byte by byte before the frame's fields are turned over in
// place: what the decoder's inline and sliding sums must give.
std::string plainChecksumMessages(const BinaryLayout& layout, std::string bytes) {
  std::uint64_t frameBytes = layout.frameLength;
  for (const std::size_t offset : layout.checksumOffsets) {
    frameBytes = std::max<std::uint64_t>(frameBytes, offset + 1);
  }
  const ReversedFields reversed(layout);
  std::string messages;
  for (std::size_t at = 0; !layout.header.empty() && at < bytes.size(); ++at) {
    if (bytes.compare(at, layout.header.size(), layout.header) != 0) continue;
    if (at + frameBytes > bytes.size() || frameBytes > kMaxFrameLength) continue;
    for (const BinaryStep& step : layout.checksumSteps) {
      unsigned sum = 0;
      for (std::size_t index = 0; index < step.offset; ++index) {
        sum += static_cast<unsigned char>(bytes[at + index]);
      }
      const unsigned computed = (0u - sum) & 0xFFu;
      const unsigned received = static_cast<unsigned char>(bytes[at + step.offset]);
      if (computed != received) {
        char line[64];
        std::snprintf(line, sizeof line, "Error: Checksum mismatch %x %x\n", computed, received);
        messages += line;
      }
    }
    reversed.turnOver(bytes.data() + at);
  }
  return messages;
}

// Checksum sums by every path the decoder has: a checksum byte at offsets on
// both sides of the lengths summed inline, one step or several, the record of
// size 0 whose byte lies after the frame, none; over frames back to back, all
// bytes 0xFF, and frames that overlap (a header inside the last one's values,
// so that sums slide).
struct ChecksumPathCase {
  const char* label;
  std::size_t checksumOffset;  // of the first checksum record; 0 for none
  std::size_t trailing;        // value bytes after it
  bool secondChecksum;         // another record after those
  bool sizeZeroLast;           // the first record is of size 0 and ends the table
};

void PrintTo(const ChecksumPathCase& c, std::ostream* os) { *os << c.label; }

class ChecksumPathTest : public ::testing::TestWithParam<ChecksumPathCase> {};

TEST_P(ChecksumPathTest, MatchesPlainSumsOnEveryLog) {
  const ChecksumPathCase& c = GetParam();
  std::vector<std::string> lines{"INSTRUMENT AB a 2 AS b NONE"};
  // Fields of every size up to the checksum byte, then the trailing ones.
  const auto fill = [&lines](std::size_t bytes) {
    for (const std::size_t size : {8, 4, 2, 1}) {
      for (; bytes >= size; bytes -= size) {
        lines.push_back("F x a " + std::to_string(size) + (size == 1 ? " BU" : " BD") + " b NONE");
      }
    }
  };
  const std::size_t valueBytes = c.checksumOffset == 0 ? 30 : c.checksumOffset - 2;
  fill(valueBytes);
  if (c.checksumOffset != 0) {
    lines.push_back(c.sizeZeroLast ? "CHECK SUM a 0 BU b NONE" : "CHECK SUM a 1 BU b NONE");
  }
  if (!c.sizeZeroLast) fill(c.trailing);
  if (c.secondChecksum) lines.push_back("CHECK SUM a 1 BU b NONE");
  const BinaryLayout layout = layoutOf(lines);
  const std::size_t length = layout.frameLength;

  std::uint64_t state = 0x2545F4914F6CDD1Dull + c.checksumOffset;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<char>(state >> 32);
  };
  // A frame of random values with its checksum bytes made right, or left
  // wrong now and then.
  const auto frame = [&](char value, bool random) {
    std::string bytes = "AB";
    while (bytes.size() < length + 1) bytes += random ? next() : value;
    for (const BinaryStep& step : layout.checksumSteps) {
      unsigned sum = 0;
      for (std::size_t index = 0; index < step.offset; ++index) {
        sum += static_cast<unsigned char>(bytes[index]);
      }
      bytes[step.offset] = static_cast<char>(((0u - sum) & 0xFFu) + (next() % 5 == 0 ? 1 : 0));
    }
    return bytes.substr(0, length);
  };
  std::string backToBack;
  std::string high;
  std::string overlapping;
  for (int index = 0; index < 200; ++index) {
    backToBack += frame(0, true);
    high += "AB" + std::string(length - 2, '\xFF');
    // Each frame cut short by the next header, a few bytes on.
    overlapping += frame(0, true).substr(0, 3 + index % (length > 3 ? length - 2 : 1));
  }
  for (const auto& [name, raw] : {std::pair{"back to back", backToBack + "ABx"},
                                  std::pair{"all 0xFF", high + std::string(70, '\xFF')},
                                  std::pair{"overlapping", overlapping + frame(0, true) + "x"}}) {
    SilentReporter silent;
    const std::string expected = decodeFrameByFrame(layout, raw, silent);
    CapturingReporter streams;
    ConversionStats stats;
    EXPECT_TRUE(testing::sameBytes(convert(lines, raw, streams, &stats), expected)) << name;
    const std::string plain = plainChecksumMessages(layout, raw);
    EXPECT_EQ(streams.out(), plain) << name;
    EXPECT_EQ(stats.checksumMismatches,
              static_cast<std::uint64_t>(std::count(plain.begin(), plain.end(), '\n')))
        << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChecksumPathTest,
    ::testing::Values(ChecksumPathCase{"NoChecksum", 0, 0, false, false},
                      ChecksumPathCase{"AtOffset3", 3, 0, false, false},
                      ChecksumPathCase{"AtOffset15", 15, 4, false, false},
                      ChecksumPathCase{"AtOffset16", 16, 0, false, false},
                      ChecksumPathCase{"AtOffset17", 17, 9, false, false},
                      ChecksumPathCase{"AtOffset31BenchShape", 31, 0, false, false},
                      ChecksumPathCase{"AtOffset32", 32, 0, false, false},
                      ChecksumPathCase{"AtOffset33", 33, 0, false, false},
                      ChecksumPathCase{"AtOffset70", 70, 3, false, false},
                      ChecksumPathCase{"TwoSteps", 20, 5, true, false},
                      ChecksumPathCase{"TwoStepsBothLong", 40, 30, true, false},
                      ChecksumPathCase{"SizeZeroAfterTheFrame", 24, 0, false, true},
                      ChecksumPathCase{"SizeZeroShort", 8, 0, false, true}),
    testing::CaseLabel());

TEST(BinaryScanTest, FramesAcrossWindowBoundaries) {
  // Enough frames to cross several read windows, each with a header text
  // inside its value so that in-place reversal meets the window's edges.
  const std::vector<std::string> table = {"INSTRUMENT AB a 2 AS b NONE", "V x a 2 BU b NONE",
                                          "W x a 4 BU b NONE"};
  std::string raw;
  std::string expected;
  for (std::uint32_t index = 0; raw.size() < (std::size_t{40} << 20); ++index) {
    raw += "AB\x42\x41";  // reversed to "AB": a second frame starts there
    raw += static_cast<char>(index >> 24);
    raw += static_cast<char>(index >> 16);
    raw += static_cast<char>(index >> 8);
    raw += static_cast<char>(index);
  }
  raw += "x";
  // Work out the expected lines with the same rules on the whole log at once.
  SilentReporter silent;
  expected = decodeFrameByFrame(layoutOf(table), raw, silent);
  EXPECT_TRUE(testing::sameBytes(convert(table, raw, silent), expected));
}

// Logs dense with header texts, where frames overlap and rewrite each other,
// over random tables with checksum records anywhere (a header of size 0
// included): the scan must give what decoding each occurrence afresh gives.
TEST(BinaryScanTest, OverlappingFramesMatchFrameByFrameDecoding) {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  const auto next = [&state](std::uint64_t bound) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state % bound;
  };
  const char* const encodings[] = {"BS", "BU", "BF", "BD", "BX", "LS", "LU", "LF", "LD", "LX"};
  // Long fields make frames of kilobytes, whose sums fold many times.
  const int sizes[] = {0, 1, 2, 4, 8, 3, 1500, 4000};
  for (int round = 0; round < 600; ++round) {
    std::vector<std::string> lines{"INSTRUMENT AB a " + std::to_string(next(3)) + " AS b NONE"};
    const std::uint64_t records = 1 + next(6);
    for (std::uint64_t index = 0; index < records; ++index) {
      lines.push_back(next(3) == 0 ? "CHECK SUM a " + std::to_string(next(2)) + " BU b NONE"
                                   : "F x a " + std::to_string(sizes[next(8)]) + " " +
                                         encodings[next(10)] + " b NONE");
    }
    std::string raw;
    const std::uint64_t length = 1 + next(3000);
    for (std::uint64_t at = 0; at < length; ++at) raw += "AB\x00\x7D\xFF"[next(5)];
    // Long runs of high bytes, where the sums of long frames are largest.
    if (next(2) == 0) raw += std::string(next(9000), '\xFF') + "AB" + std::string(9000, '\xFF');

    FieldTable table = tableOf(lines);
    SilentReporter silent;
    const std::int32_t frameLength = prepareBinaryLayout(table, silent);
    if (frameLength == 0) continue;
    CapturingReporter expectedStreams;
    const std::string expected =
        decodeFrameByFrame(makeBinaryLayout(table, frameLength), raw, expectedStreams);
    const std::string expectedMessages = expectedStreams.out();
    CapturingReporter streams;
    ASSERT_TRUE(testing::sameBytes(convert(lines, raw, streams), expected)) << round;
    ASSERT_EQ(streams.out(), expectedMessages) << round;
  }
}

TEST(BinaryScanTest, CountsChecksumsAndHeadersTooClose) {
  ConversionStats stats;
  CapturingReporter streams;
  convert(kSync01, kGoodFrame.substr(0, 12) + "\x9C" + kGoodFrame + "SYNC01SYNC01", streams,
          &stats);
  EXPECT_EQ(stats.framesConverted, 2u);
  EXPECT_EQ(stats.checksumMismatches, 1u);
  EXPECT_EQ(stats.headersTooCloseToEnd, 2u);
}

// Loggers write whole frames, so a recording ends where its last frame ends:
// that frame gives its line. Only a header with fewer bytes than a frame left
// is passed over, and counted.
struct LastFrameCase {
  const char* label;
  std::vector<std::string> table;
  std::string raw;
  std::string expected;
  std::uint64_t framesConverted;
  std::uint64_t headersTooClose;
};

void PrintTo(const LastFrameCase& c, std::ostream* os) { *os << c.label; }

class LastFrameTest : public ::testing::TestWithParam<LastFrameCase> {};

TEST_P(LastFrameTest, FrameEndingAtTheLogsEndGivesItsLine) {
  const LastFrameCase& c = GetParam();
  CapturingReporter streams;
  ConversionStats stats;
  EXPECT_EQ(convert(c.table, c.raw, streams, &stats), c.expected);
  EXPECT_EQ(stats.framesConverted, c.framesConverted);
  EXPECT_EQ(stats.headersTooCloseToEnd, c.headersTooClose);
  EXPECT_EQ(streams.out(), "");
}

const std::vector<std::string> kChecksumOfSizeZeroLast = {
    "INSTRUMENT AB a 2 AS b NONE", "V x a 1 BU b NONE", "CHECK SUM a 0 BU b NONE"};

INSTANTIATE_TEST_SUITE_P(
    Cases, LastFrameTest,
    ::testing::Values(
        LastFrameCase{"WholeFrameIsTheLog", kSync01, kGoodFrame, "1000 -12.500000 \r\n", 1, 0},
        LastFrameCase{"OneByteShort", kSync01, kGoodFrame.substr(0, 12), "", 0, 1},
        LastFrameCase{"LastOfThreeEndsTheLog", kSync01, kGoodFrame + kGoodFrame + kGoodFrame,
                      "1000 -12.500000 \r\n1000 -12.500000 \r\n1000 -12.500000 \r\n", 3, 0},
        LastFrameCase{"HeaderAloneAtTheEnd", kSync01, kGoodFrame + "SYNC01", "1000 -12.500000 \r\n",
                      1, 1},
        // The checksum byte of such a table lies just past the frame: without
        // it the frame cannot be tested, and gives nothing.
        LastFrameCase{"ChecksumByteOfSizeZeroMissing", kChecksumOfSizeZeroLast, "AB\x01"s, "", 0,
                      1},
        LastFrameCase{"ChecksumByteOfSizeZeroPresent", kChecksumOfSizeZeroLast, "AB\x01\x7C"s,
                      "0.0 \r\n", 1, 0}),
    testing::CaseLabel());

// The scan holds a bounded window of the log and loads a long frame only
// when the log holds it whole; whatever the frames' length and the log's
// bytes, it gives what the plain scan of the whole log in memory gives.
struct WindowCase {
  const char* label;
  std::size_t fieldSize;  // of the one field between the header and the checksum
  // The log, given a function that makes one whole frame of every value byte
  // 0xFF and the right checksum byte.
  std::function<std::string(const std::function<std::string()>& frame)> log;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.label; }

class BoundedWindowTest : public ::testing::TestWithParam<WindowCase> {};

// A frame of the table {SYNC01, a field of `fieldSize` bytes of `fill`,
// checksum}, with the right checksum byte.
std::string frameOf(std::size_t fieldSize, char fill) {
  std::string frame = "SYNC01" + std::string(fieldSize, fill);
  unsigned sum = 0;
  for (const char byte : frame) sum += static_cast<unsigned char>(byte);
  return frame + static_cast<char>((0u - sum) & 0xFFu);
}

TEST_P(BoundedWindowTest, GivesWhatThePlainScanGives) {
  const WindowCase& c = GetParam();
  const std::vector<std::string> lines = {
      "INSTRUMENT SYNC01 a 6 AS b NONE", "V x a 2 BU b NONE",
      "SPECTRUM x a " + std::to_string(c.fieldSize) + " BX b NONE", "CHECK SUM a 1 BU b NONE"};
  const std::string raw = c.log([&c] { return frameOf(c.fieldSize + 2, '\xFF'); });
  CapturingReporter expectedStreams;
  ConversionStats expectedStats;
  const std::string expected =
      decodeFrameByFrame(layoutOf(lines), raw, expectedStreams, &expectedStats);
  CapturingReporter streams;
  ConversionStats stats;
  EXPECT_TRUE(testing::sameBytes(convert(lines, raw, streams, &stats), expected));
  EXPECT_EQ(streams.out(), expectedStreams.out());
  EXPECT_EQ(stats.framesConverted, expectedStats.framesConverted);
  EXPECT_EQ(stats.headersTooCloseToEnd, expectedStats.headersTooCloseToEnd);
  EXPECT_EQ(stats.framesTooLong, expectedStats.framesTooLong);
}

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A header text every `step` bytes through `length` bytes of 0xFF: frames
// that overlap and rewrite each other, the last ones too close to the end.
std::string headersEvery(std::size_t step, std::size_t length) {
  std::string raw(length, '\xFF');
  for (std::size_t at = 0; at + 6 <= length; at += step) raw.replace(at, 6, "SYNC01");
  return raw;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoundedWindowTest,
    ::testing::Values(
        WindowCase{"LongerThanAReadEndingTheLog", kMiB,
                   [](const auto& frame) { return "junk" + frame() + frame() + frame(); }},
        WindowCase{"LongerThanAReadOneByteShort", kMiB,
                   [](const auto& frame) {
                     const std::string whole = frame();
                     return whole + whole.substr(0, whole.size() - 1);
                   }},
        WindowCase{"NearlyTheLongestEndingTheLog", 4 * kMiB - 9,
                   [](const auto& frame) { return frame() + frame(); }},
        // Frames longer than a frame may be: passed over where the log holds
        // them, too close to the end where it does not.
        WindowCase{"MuchLongerEndingTheLog", 5 * kMiB,
                   [](const auto& frame) { return frame() + frame(); }},
        WindowCase{"MuchLongerOneByteShort", 5 * kMiB,
                   [](const auto& frame) {
                     const std::string whole = frame();
                     return whole + whole.substr(0, whole.size() - 1);
                   }},
        WindowCase{"MuchLongerHeaderAtTheVeryEnd", 5 * kMiB,
                   [](const auto& frame) { return frame() + "SYNC01"; }},
        WindowCase{"MuchLongerPartOfAHeaderAtTheEnd", 5 * kMiB,
                   [](const auto& frame) { return frame() + "SYNC0"; }},
        WindowCase{"MuchLongerOverlappingOverManyReads", 5 * kMiB,
                   [](const auto&) { return headersEvery(300000, 13 * kMiB); }},
        WindowCase{"ShortOverlappingOverManyReads", 20,
                   [](const auto&) { return headersEvery(7, 3 * kMiB); }},
        WindowCase{"EveryByteHighAfterOneHeader", 5 * kMiB,
                   [](const auto&) { return "SYNC01" + std::string(9 * kMiB, '\xFF'); }},
        WindowCase{"OneByteOverTheLongest", 4 * kMiB - 8,
                   [](const auto& frame) { return frame() + frame() + "SYNC01"; }},
        // Short frames back to back over many reads: a header lies across
        // each read's end at one place or another.
        WindowCase{"ShortBackToBackOverManyReads", 23,
                   [](const auto& frame) {
                     std::string raw;
                     const std::string whole = frame();
                     while (raw.size() < 3 * kMiB) raw += whole;
                     return raw;
                   }},
        WindowCase{"TwoGigabyteFramesOnASmallLog", 2147483000,
                   [](const auto&) { return headersEvery(1000, 100000); }}),
    testing::CaseLabel());

// Logs where the header search meets its hardest cases, over tables of short
// frames: the scan gives what the plain scan of the whole log gives.
struct DenseHeaderCase {
  const char* label;
  std::vector<std::string> table;
  std::function<std::string()> log;
};

void PrintTo(const DenseHeaderCase& c, std::ostream* os) { *os << c.label; }

class DenseHeaderTest : public ::testing::TestWithParam<DenseHeaderCase> {};

TEST_P(DenseHeaderTest, GivesWhatThePlainScanGives) {
  const DenseHeaderCase& c = GetParam();
  const std::string raw = c.log();
  CapturingReporter expectedStreams;
  ConversionStats expectedStats;
  const std::string expected =
      decodeFrameByFrame(layoutOf(c.table), raw, expectedStreams, &expectedStats);
  CapturingReporter streams;
  ConversionStats stats;
  EXPECT_TRUE(testing::sameBytes(convert(c.table, raw, streams, &stats), expected));
  EXPECT_EQ(streams.out(), expectedStreams.out());
  EXPECT_EQ(stats.framesConverted, expectedStats.framesConverted);
  EXPECT_EQ(stats.headersTooCloseToEnd, expectedStats.headersTooCloseToEnd);
}

// 32-byte frames: a 6-byte header, fields of every size, a checksum.
std::vector<std::string> thirtyTwoByteFrames(const std::string& header) {
  return {"INSTRUMENT " + header + " a 6 AS b NONE",
          "A x a 2 BS b NONE",
          "B x a 2 BU b NONE",
          "C x a 4 BS b NONE",
          "D x a 4 BU b NONE",
          "E x a 4 BF b NONE",
          "F x a 8 BD b NONE",
          "G x a 1 BU b NONE",
          "CHECK SUM a 1 BU b NONE"};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DenseHeaderTest,
    ::testing::Values(
        // A header at every byte, each frame's reversals rewriting the next.
        DenseHeaderCase{"EveryByteFF", thirtyTwoByteFrames("\xFF\xFF\xFF\xFF\xFF\xFF"),
                        [] { return std::string(300000, '\xFF'); }},
        // The header's first two bytes everywhere, the whole header nowhere
        // but at the end.
        DenseHeaderCase{"PairsThatNeverGoOn", thirtyTwoByteFrames("$BIN01"),
                        [] {
                          std::string raw;
                          while (raw.size() < 200000) raw += "$B$BI$BIN$BIN0";
                          return raw + "$BIN01" + std::string(26, '\x01');
                        }},
        // Each value holds the header with its bytes swapped in pairs, so
        // that the reversal of its fields writes a header there: every frame
        // makes another that overlaps it.
        DenseHeaderCase{"ReversalsMakeHeaders",
                        {"INSTRUMENT ABAB a 4 AS b NONE", "V x a 2 BU b NONE", "W x a 2 BU b NONE",
                         "X x a 4 BU b NONE"},
                        [] {
                          std::string raw;
                          while (raw.size() < 100000)
                            raw +=
                                "ABAB"
                                "BABA"
                                "BABA"
                                "\x01";
                          return raw;
                        }},
        // Back-to-back frames with the header's first byte at one offset
        // after the header in each, every offset in turn, and now and then
        // the whole header there or over the frame's end: the search after a
        // frame passes over its bytes only where none of them is that byte.
        DenseHeaderCase{"HeaderFirstByteAtEachOffset", thirtyTwoByteFrames("$BIN01"),
                        [] {
                          std::string raw;
                          for (std::size_t k = 0; raw.size() < 200000; ++k) {
                            std::string frame = "$BIN01" + std::string(26, '\x07');
                            const std::size_t at = 6 + k % 27;
                            if (at < frame.size()) frame[at] = '$';
                            if (k % 5 == 0) frame.replace(at, 6, "$BIN01");
                            raw += frame;
                          }
                          return raw;
                        }},
        // Each value holds the header itself, which the reversal turns away.
        DenseHeaderCase{"ReversalsHideHeaders",
                        {"INSTRUMENT AB a 2 AS b NONE", "V x a 2 BU b NONE", "W x a 4 BU b NONE"},
                        [] {
                          std::string raw;
                          while (raw.size() < 100000)
                            raw +=
                                "AB"
                                "AB"
                                "ABAB"
                                "\x02";
                          return raw;
                        }}),
    testing::CaseLabel());

}  // namespace
}  // namespace plenvik
