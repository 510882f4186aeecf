#include "sinks/text_column_sink.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "plenvik/binary_layout.h"
#include "testing/test_support.h"
#include "values/number_text.h"

namespace plenvik {
namespace {

// The text of a value as C's formatted output gives it for `format`, the
// column text's format of the value's type, which holds the trailing blank.
template <typename Value>
std::string printed(const char* format, Value value) {
  char text[400];
  const int length = std::snprintf(text, sizeof text, format, value);
  return std::string(text, static_cast<std::size_t>(length));
}

// The sink's text of one value of column `column` (from 1) of `layout`, with
// its blank: the value's low bytes are `bits`.
std::string fast(const BinaryLayout& layout, int column, std::uint64_t bits) {
  const Description& description = layout.description;
  RowBlock row(description, 1);
  for (std::size_t index = 0; index < description.columns.size(); ++index) {
    std::memset(row.columnData(index), 0, valueSize(description.columns[index].valueClass));
  }
  std::memcpy(row.columnData(static_cast<std::size_t>(column - 1)), &bits,
              valueSize(description.columns[static_cast<std::size_t>(column - 1)].valueClass));
  row.addRow();
  const std::string line = testing::convertBytes("", [&](std::FILE*, std::FILE* outFile) {
    TextColumnSink sink(outFile);
    sink.begin(description);
    sink.rows(row);
    EXPECT_TRUE(sink.finish(description, true));
  });
  std::size_t begin = 0;
  for (int token = 1; token < column; ++token) begin = line.find(' ', begin) + 1;
  return line.substr(begin, line.find(' ', begin) + 1 - begin);
}

// For every binary type, the fast formatter gives exactly what C's formatted
// output gives for the type; the layout hands each column the matching type.
TEST(TextColumnSinkTest, EachTypeFormatsAsItsRecordsPrintFormat) {
  FieldTable table = testing::tableOf(
      {"INSTRUMENT AB a 2 AS b NONE", "A x a 2 BS b NONE", "B x a 2 BU b NONE", "C x a 4 BS b NONE",
       "D x a 4 BU b NONE", "E x a 4 BF b NONE", "F x a 8 BD b NONE"});
  SilentReporter silent;
  const std::int32_t frameLength = prepareBinaryLayout(table, silent);
  ASSERT_EQ(frameLength, 26);
  const BinaryLayout layout = makeBinaryLayout(table, frameLength);
  ASSERT_EQ(layout.description.fieldCount(), 6u);

  for (const std::int64_t value : {0LL, 1LL, -1LL, 32767LL, -32768LL, 65535LL, 2147483647LL,
                                   -2147483648LL, 4294967295LL, 1234567LL}) {
    const auto bits = static_cast<std::uint64_t>(value);
    EXPECT_EQ(fast(layout, 1, bits & 0xFFFF), printed("%hd ", static_cast<short>(value)));
    EXPECT_EQ(fast(layout, 2, bits & 0xFFFF), printed("%hu ", static_cast<unsigned short>(value)));
    EXPECT_EQ(fast(layout, 3, bits & 0xFFFFFFFF), printed("%d ", static_cast<int>(value)));
    EXPECT_EQ(fast(layout, 4, bits & 0xFFFFFFFF), printed("%u ", static_cast<unsigned>(value)));
  }
  const double doubles[] = {0.0,
                            -0.0,
                            0.0078125,
                            1e-7,
                            2.5e-6,
                            1e300,
                            -1e300,
                            123456.789,
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            3.141592653589793};
  for (const double value : doubles) {
    const auto single = static_cast<float>(value);
    EXPECT_EQ(fast(layout, 5, std::bit_cast<std::uint32_t>(single)),
              printed("%f ", static_cast<double>(single)));
    EXPECT_EQ(fast(layout, 6, std::bit_cast<std::uint64_t>(value)), printed("%f ", value));
  }
}

// The writer's buffer is made at the first output: a sink given nothing
// writes nothing, and one whose first output is an empty block or an empty
// piece of its room writes what follows as given.
TEST(TextColumnSinkTest, NothingOrLittleComesOutAsGiven) {
  const auto written = [](int start) {
    return testing::convertBytes("", [&](std::FILE*, std::FILE* outFile) {
      TextColumnSink sink(outFile);
      const Description description;
      sink.begin(description);
      LineOutput& lines = *sink.lineOutput();
      if (start == 1) lines.write("");
      if (start == 2) {
        lines.reserve(0);
        lines.commit(0);
      }
      if (start > 0) {
        std::memcpy(lines.reserve(5), "1 2\r\n", 5);
        lines.commit(5);
        lines.write("3 4\r\n");
      }
      EXPECT_TRUE(sink.finish(description, true));
      EXPECT_EQ(sink.bytesWritten(), start > 0 ? 10u : 0u);
    });
  };
  EXPECT_EQ(written(0), "");
  EXPECT_EQ(written(1), "1 2\r\n3 4\r\n");
  EXPECT_EQ(written(2), "1 2\r\n3 4\r\n");
}

#if defined(_WIN32)
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

// Writes blocks of lines, given whole and in the sink's own room, until the
// output spans many write-back steps; returns what was given.
std::string writeLongOutput(TextColumnSink& sink) {
  std::mt19937_64 random(5);
  std::string expected;
  const Description description;
  sink.begin(description);
  LineOutput& lines = *sink.lineOutput();
  while (expected.size() < 5 * OutputWriter::kWriteBackStep + 12345) {
    std::string block(random() % 300000, static_cast<char>('a' + random() % 26));
    if (random() % 2 == 0) {
      lines.write(block);
    } else {
      std::memcpy(lines.reserve(block.size() + 64), block.data(), block.size());
      lines.commit(block.size());
    }
    expected += block;
  }
  EXPECT_TRUE(sink.finish(description, true));
  EXPECT_EQ(sink.bytesWritten(), expected.size());
  return expected;
}

// A long output comes out as it was given in a stream of the caller's, in a
// file or on the null device (where nothing can be written back)...
TEST(TextColumnSinkTest, ALongOutputComesOutAsGivenInAStreamOfTheCallers) {
  testing::TempDir dir;
  for (const std::string& path : {dir.file("long.out"), std::string(kNullDevice)}) {
    std::FILE* const file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::string expected;
    {
      TextColumnSink sink(file);
      expected = writeLongOutput(sink);
    }
    std::fclose(file);
    if (path != kNullDevice) {
      EXPECT_TRUE(testing::readFile(path) == expected);
    }
  }
}

// ...and at a path, where it is written back as it goes when it replaces a
// file, and not when nothing stood there.
TEST(TextColumnSinkTest, ALongOutputComesOutAsGivenAtAPath) {
  testing::TempDir dir;
  const std::string fresh = dir.file("fresh.out");
  const std::string replaced = dir.file("replaced.out");
  testing::writeFile(replaced, "earlier output\r\n");
  for (const std::string& path : {fresh, replaced}) {
    const std::unique_ptr<TextColumnSink> sink = TextColumnSink::create(path.c_str());
    ASSERT_NE(sink, nullptr) << path;
    const std::string expected = writeLongOutput(*sink);
    EXPECT_TRUE(testing::readFile(path) == expected) << path;
  }
}

}  // namespace
}  // namespace plenvik
