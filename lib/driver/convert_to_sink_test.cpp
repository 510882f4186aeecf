/*
 * Runs convertToSink on the example inputs and checks what arrives in the sink. One test lets a
 * text sink write to a stream it was lent and compares the file with the expected one. The others
 * collect into a ColumnStore and read it back through typedColumn, or check that a failed open
 * leaves the store empty. Expected successes print the captured messages when the status is not 0.
 */
#include "plenvik/convert_to_sink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "plenvik/column_store.h"
#include "plenvik/file_handle.h"
#include "plenvik/text_output.h"
#include "plenvik/typed_column.h"
#include "testing/test_support.h"

namespace plenvik {
namespace {

using testing::CapturingReporter;
using testing::readFile;
using testing::sameBytes;

std::string example(const std::string& name) {
  return std::string(PLENVIK_EXAMPLES_DIR) + "/" + name;
}

struct ExampleCase {
  std::string label;
  std::string folder;
};

// GoogleTest finds this through the argument's namespace and prints the label instead of its
// default form of the struct.
void PrintTo(const ExampleCase& c, std::ostream* os) { *os << c.label; }

class TextColumnSinkOnStreamTest : public ::testing::TestWithParam<ExampleCase> {};

// The column text on a stream of the caller's is byte for byte what the
// command line writes to a file.
TEST_P(TextColumnSinkOnStreamTest, WritesTheColumnFileOfTheExample) {
  const testing::TempDir dir;
  const std::string outPath = dir.file("columns.txt");
  CapturingReporter reporter;
  {
    // Binary mode matters on Windows, where text mode would turn each "\n" into "\r\n" and break
    // the byte comparison.
    FileHandle out(std::fopen(outPath.c_str(), "wb"));
    ASSERT_TRUE(out);
    // The sink is only lent the stream; out still owns it and closes it below.
    const std::unique_ptr<FrameSink> sink = textColumnSink(out.get());
    ASSERT_NE(sink, nullptr);
    const std::string folder = example(GetParam().folder);
    ASSERT_EQ(convertToSink((folder + "/instrument.def").c_str(), (folder + "/log.raw").c_str(),
                            *sink, ConversionOptions(), reporter),
              0)
        << reporter.err();
    // Closing flushes buffered text and shows a late write error, so it has to come before the
    // file is read back by path.
    ASSERT_TRUE(out.close());
  }
  EXPECT_TRUE(
      sameBytes(readFile(outPath), readFile(example(GetParam().folder + "/expected-columns.txt"))));
}

INSTANTIATE_TEST_SUITE_P(Examples, TextColumnSinkOnStreamTest,
                         ::testing::Values(ExampleCase{"binary", "binary"},
                                           ExampleCase{"delimited", "delimited"}),
                         testing::CaseLabel());

// Each column comes as a vector of its class's own type, the verdicts and
// frame offsets too; no such column gives an empty vector of double.
TEST(TypedColumnTest, GivesEachColumnInItsOwnType) {
  ColumnStore store;
  CapturingReporter reporter;
  ASSERT_EQ(convertToSink(example("binary/instrument.def").c_str(),
                          example("binary/log.raw").c_str(), store, ConversionOptions(), reporter),
            0)
      << reporter.err();
  const Description& description = store.description();
  ASSERT_EQ(store.rows(), 4u);
  // Stops the test before the fixed column numbers 0 to 4 are used on a shorter description.
  ASSERT_GE(description.columns.size(), 7u);
  EXPECT_EQ(description.columns[0].variableName, "DEPTH");
  // std::get throws when another alternative is held, so these lines check the type as well as the
  // values. 65535 fits only an unsigned 16-bit column, and -32768 is the lowest signed one.
  EXPECT_EQ(std::get<std::vector<std::uint16_t>>(typedColumn(store, 0)),
            (std::vector<std::uint16_t>{1000, 1250, 65535, 42}));
  EXPECT_EQ(std::get<std::vector<std::int16_t>>(typedColumn(store, 2)),
            (std::vector<std::int16_t>{-100, 250, -32768, 7}));
  EXPECT_EQ(std::get<std::vector<double>>(typedColumn(store, 4)),
            (std::vector<double>{1013.25, 1013.5, -0.0, 25000000000.0}));
  // Checked value by value because row 2 is NaN, which is unequal even to itself and would fail a
  // comparison of whole vectors.
  const std::vector<float> temperature = std::get<std::vector<float>>(typedColumn(store, 1));
  ASSERT_EQ(temperature.size(), 4u);
  EXPECT_EQ(temperature[0], -12.5f);
  EXPECT_TRUE(std::isnan(temperature[2]));
  // Chosen by class number, since std::get by type does not compile if two alternatives share the
  // same vector type.
  EXPECT_EQ(std::get<static_cast<std::size_t>(ValueClass::kLogical)>(
                typedColumn(store, description.columnOf(ColumnRole::kVerdicts))),
            (std::vector<std::uint8_t>{1, 1, 0, 1}));
  // The steps between offsets are 27, 31 and 27, so an offset cannot be worked out as row number
  // times a fixed length.
  EXPECT_EQ(std::get<std::vector<std::uint64_t>>(
                typedColumn(store, description.columnOf(ColumnRole::kFrameOffset))),
            (std::vector<std::uint64_t>{6, 33, 64, 91}));
  // The column count is one past the last index, the smallest number that names no column.
  const TypedColumn none = typedColumn(store, description.columns.size());
  ASSERT_TRUE(std::holds_alternative<std::vector<double>>(none));
  EXPECT_TRUE(std::get<std::vector<double>>(none).empty());
}

// Every class, the 1- and 8-byte integers among them, comes as the
// alternative of its own number, holding one value per row.
TEST(TypedColumnTest, EveryClassIsTheAlternativeOfItsNumber) {
  ColumnStore store;
  CapturingReporter reporter;
  ASSERT_EQ(
      convertToSink(example("little-endian/instrument.def").c_str(),
                    example("little-endian/log.raw").c_str(), store, ConversionOptions(), reporter),
      0)
      << reporter.err();
  // With no rows, the size check below would also pass for empty vectors.
  ASSERT_GT(store.rows(), 0u);
  const std::vector<ColumnDescription>& columns = store.description().columns;
  for (std::size_t column = 0; column < columns.size(); ++column) {
    const TypedColumn values = typedColumn(store, column);
    // Ties the order of the variant's alternatives to the numbers of ValueClass, so a class added
    // to one needs the same place in the other.
    EXPECT_EQ(values.index(), static_cast<std::size_t>(columns[column].valueClass))
        << columns[column].variableName;
    std::visit([&](const auto& vector) { EXPECT_EQ(vector.size(), store.rows()); }, values);
  }
}

// An input that cannot be opened is reported by its path, and the sink is
// never begun; the other input is never changed.
TEST(ConvertToSinkTest, ReportsAnInputThatCannotBeOpened) {
  const testing::TempDir dir;
  const std::string missing = dir.file("missing.raw");
  const std::string definition = example("binary/instrument.def");
  const std::string definitionBytes = readFile(definition);
  // The first pass lacks the raw log, the second the definition; a new store and reporter keep the
  // passes apart.
  for (const bool definitionMissing : {false, true}) {
    ColumnStore store;
    CapturingReporter reporter;
    const std::string definitionPath = definitionMissing ? missing : definition;
    const std::string rawPath = definitionMissing ? example("binary/log.raw") : missing;
    EXPECT_EQ(convertToSink(definitionPath.c_str(), rawPath.c_str(), store, ConversionOptions(),
                            reporter),
              1);
    EXPECT_EQ(reporter.err(), "plenvik: Error: Cannot open '" + missing + "' for reading.\n");
    EXPECT_TRUE(store.description().columns.empty());
    EXPECT_EQ(store.rows(), 0u);
    EXPECT_FALSE(testing::exists(missing));
  }
  EXPECT_EQ(readFile(definition), definitionBytes);
  CapturingReporter reporter;
  ColumnStore store;
  // Null paths count as empty ones, and the definition's failure returns before the raw log is
  // tried, hence a single message.
  EXPECT_EQ(convertToSink(nullptr, nullptr, store, ConversionOptions(), reporter), 1);
  EXPECT_EQ(reporter.err(), "plenvik: Error: Cannot open '' for reading.\n");
}

}  // namespace
}  // namespace plenvik
