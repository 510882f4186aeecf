#include "sinks/mat_column_sink.h"

#include <gtest/gtest.h>
#include <hdf5.h>
#include <matio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "plenvik/convert_raw_file.h"
#include "plenvik/description.h"
#include "testing/test_support.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace plenvik {
namespace {

// The overload is picked by pointer type, so one deleter serves both matio handles. unique_ptr
// does not call it for null, so a failed open or read can be held and tested like any other
// pointer.
struct MatDeleter {
  void operator()(mat_t* file) const { Mat_Close(file); }
  void operator()(matvar_t* variable) const { Mat_VarFree(variable); }
};
using MatFile = std::unique_ptr<mat_t, MatDeleter>;
using MatVar = std::unique_ptr<matvar_t, MatDeleter>;

struct Converted {
  // Starts as failure; the tests take 0 as success.
  int status = 1;
  std::string errors;
  std::string checksums;
};

Converted convert(const std::string& definition, const std::string& raw, const std::string& table,
                  const std::string& output, std::size_t blockRows, bool straight = true,
                  std::size_t chunkRows = 0) {
  ConversionOptions options;
  if (blockRows != SIZE_MAX) {
    options.createSink = [blockRows, straight,
                          chunkRows](const char* path) -> std::unique_ptr<FrameSink> {
      return MatColumnSink::create(path, blockRows, straight, chunkRows);
    };
  }
  testing::CapturingReporter reporter;
  Converted result;
  result.status = convertRawFile(definition.c_str(), table.c_str(), raw.c_str(), output.c_str(),
                                 options, reporter);
  result.errors = reporter.err();
  result.checksums = reporter.out();
  return result;
}
constexpr std::size_t kText = SIZE_MAX;

// A blank line still adds an empty row, so the number of rows is the number of lines.
// expectSameAsText compares it with the length of the MAT variables.
std::vector<std::vector<std::string>> tokensOf(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    rows.emplace_back();
    for (std::string word; words >> word;) rows.back().push_back(word);
  }
  return rows;
}

// Reads the characters in storage order, which for a matrix of several rows goes down the columns.
// 16-bit units are narrowed to char, which keeps ASCII text intact.
std::string charText(matvar_t* variable) {
  std::string text;
  const std::size_t count = variable->dims[0] * variable->dims[1];
  for (std::size_t i = 0; i < count; ++i) {
    text += variable->data_type == MAT_T_UINT16
                ? static_cast<char>(static_cast<const std::uint16_t*>(variable->data)[i])
                : static_cast<const char*>(variable->data)[i];
  }
  return text;
}

// The text that the column file gives for row `row` of a MAT variable: the
// record's C format for binary values, the number for delimited ones.
std::string printedValue(matvar_t* variable, std::size_t row) {
  // The longest text is the largest double with a minus sign: the sign, 309 digits, the point and
  // 6 decimals make 317 characters, plus the terminator, so 400 is enough.
  char text[400];
  switch (variable->class_type) {
    case MAT_C_INT8:
      std::snprintf(text, sizeof text, "%hhd",
                    static_cast<const std::int8_t*>(variable->data)[row]);
      break;
    case MAT_C_UINT8:
      std::snprintf(text, sizeof text, "%hhu",
                    static_cast<const std::uint8_t*>(variable->data)[row]);
      break;
    case MAT_C_INT64:
      std::snprintf(text, sizeof text, "%lld",
                    static_cast<long long>(static_cast<const std::int64_t*>(variable->data)[row]));
      break;
    case MAT_C_UINT64:
      std::snprintf(
          text, sizeof text, "%llu",
          static_cast<unsigned long long>(static_cast<const std::uint64_t*>(variable->data)[row]));
      break;
    case MAT_C_INT16:
      std::snprintf(text, sizeof text, "%hd",
                    static_cast<const std::int16_t*>(variable->data)[row]);
      break;
    case MAT_C_UINT16:
      std::snprintf(text, sizeof text, "%hu",
                    static_cast<const std::uint16_t*>(variable->data)[row]);
      break;
    case MAT_C_INT32:
      std::snprintf(text, sizeof text, "%d", static_cast<const std::int32_t*>(variable->data)[row]);
      break;
    case MAT_C_UINT32:
      std::snprintf(text, sizeof text, "%u",
                    static_cast<const std::uint32_t*>(variable->data)[row]);
      break;
    case MAT_C_SINGLE:
      std::snprintf(text, sizeof text, "%f", static_cast<const float*>(variable->data)[row]);
      break;
    // Data of a class not listed above is read as doubles, so a new column class needs its own
    // case here.
    default:
      std::snprintf(text, sizeof text, "%f", static_cast<const double*>(variable->data)[row]);
      break;
  }
  return text;
}

// Every column of the MAT-file holds what the column text holds: for binary
// values the same text when printed with the record's format (or "0.0" for a
// field that is not decoded), for delimited ones the token's number, or
// where the text has "0.0" either 0 or, for a field without a number, NaN.
void expectSameAsText(const std::string& matPath, const std::string& textPath,
                      const std::vector<std::string>& expectedNames,
                      const std::vector<matio_classes>& expectedClasses, bool binary) {
  // One inner vector per row, with one token per column. expectedNames must follow the text's
  // column order, because the same index is used for both.
  const auto rows = tokensOf(testing::readFile(textPath));
  MatFile file(Mat_Open(matPath.c_str(), MAT_ACC_RDONLY));
  // A failed ASSERT leaves only this function; the calling test goes on with its own checks.
  ASSERT_TRUE(file) << matPath;
  EXPECT_EQ(Mat_GetVersion(file.get()), MAT_FT_MAT73);
  for (std::size_t column = 0; column < expectedNames.size(); ++column) {
    MatVar variable(Mat_VarRead(file.get(), expectedNames[column].c_str()));
    ASSERT_TRUE(variable) << expectedNames[column];
    EXPECT_EQ(variable->class_type, expectedClasses[column]) << expectedNames[column];
    ASSERT_EQ(variable->rank, 2);
    ASSERT_EQ(variable->dims[1], 1u);
    // Asserted, not merely expected: the loop below indexes variable->data by text row, so a
    // shorter variable would be read past its end.
    ASSERT_EQ(variable->dims[0], rows.size()) << expectedNames[column];
    for (std::size_t row = 0; row < rows.size(); ++row) {
      // at() throws when a line has fewer tokens than there are columns, so a short line fails the
      // test instead of reading out of range.
      const std::string& token = rows[row].at(column);
      const std::string where = expectedNames[column] + " row " + std::to_string(row);
      // The order of the branches matters. "0.0" has to be caught first, because a zero held as a
      // double prints as "0.000000" and would fail the comparison of texts further down.
      if (token == "0.0" && binary) {
        // A field that is not decoded, or a zero.
        EXPECT_EQ(std::strtod(printedValue(variable.get(), row).c_str(), nullptr), 0.0) << where;
      } else if (token == "0.0") {
        // A delimited field that reads as zero: a zero, or missing.
        const double value = static_cast<const double*>(variable->data)[row];
        EXPECT_TRUE(value == 0.0 || std::isnan(value)) << where << ": " << value;
      } else if (binary) {
        // Compared as text, so a NaN made by random bytes can match; as numbers the two would
        // differ, since NaN equals nothing, itself included.
        EXPECT_EQ(printedValue(variable.get(), row), token) << where;
      } else {
        const double value = static_cast<const double*>(variable->data)[row];
        const double fromText = std::strtod(token.c_str(), nullptr);
        // NaN needs its own branch because EXPECT_EQ on two NaNs fails.
        if (std::isnan(fromText)) {
          EXPECT_TRUE(std::isnan(value)) << where;
        } else {
          // No tolerance: for the token "12.5" the file must hold exactly the double that strtod
          // gives.
          EXPECT_EQ(value, fromText) << where << ": " << token;
        }
      }
    }
  }
}

// Gives a deep copy of the field, because the original belongs to the struct and is freed with it.
// The result can therefore be freed on its own and outlive description. A field that does not
// exist gives null.
MatVar member(matvar_t* description, const char* name) {
  matvar_t* field = Mat_VarGetStructFieldByName(description, name, 0);
  return MatVar(field != nullptr ? Mat_VarDuplicate(field, 1) : nullptr);
}

// Rows per block of the MAT-file output; 0 takes the default.
struct BlockRowsCase {
  const char* label;
  std::size_t rows;
};

// googletest finds this overload by argument-dependent lookup and shows the label in its messages
// instead of the bytes of the struct.
void PrintTo(const BlockRowsCase& c, std::ostream* os) { *os << c.label; }

class MatColumnSinkTest : public ::testing::TestWithParam<BlockRowsCase> {
 protected:
  testing::TempDir dir_;
  std::string example(const char* name) const {
    return std::string(PLENVIK_EXAMPLES_DIR) + "/" + name;
  }
  // Converts to `stem`.txt as column text and to `stem`.mat with this test's
  // block size; both must succeed.
  void convertToTextAndMat(const std::string& def, const std::string& raw,
                           const std::string& stem) {
    ASSERT_EQ(
        convert(def, raw, dir_.file(stem + ".table1"), dir_.file(stem + ".txt"), kText).status, 0);
    const Converted mat =
        convert(def, raw, dir_.file(stem + ".table2"), dir_.file(stem + ".mat"), GetParam().rows);
    ASSERT_EQ(mat.status, 0) << mat.errors;
  }
  // Converts the delimited example to columns.txt and columns.mat, whose
  // columns must hold the text's numbers.
  void convertDelimitedExampleAndCompare() {
    ASSERT_NO_FATAL_FAILURE(convertToTextAndMat(example("delimited/instrument.def"),
                                                example("delimited/log.raw"), "columns"));
    expectSameAsText(dir_.file("columns.mat"), dir_.file("columns.txt"),
                     {"WIND_SPEED", "WIND_DIR", "AIR_TEMP", "PRESSURE", "RAIN_COUNT"},
                     std::vector<matio_classes>(5, MAT_C_DOUBLE), false);
  }
};

// Block sizes of one row, of three rows and the default all give the file
// that the column text describes.
TEST_P(MatColumnSinkTest, BinaryExampleHoldsTheTextsValuesTypesAndVerdicts) {
  // The log gives four rows: with three rows per block that is one full block and a short one,
  // with one row per block it is four blocks.
  const std::string def = example("binary/instrument.def");
  const std::string raw = example("binary/log.raw");
  const Converted text = convert(def, raw, dir_.file("t1"), dir_.file("columns.txt"), kText);
  const Converted mat =
      convert(def, raw, dir_.file("t2"), dir_.file("columns.mat"), GetParam().rows);
  ASSERT_EQ(mat.status, 0) << mat.errors;
  // The output format must not affect the checksum report or the table, so both are compared
  // between the two runs.
  EXPECT_EQ(mat.checksums, text.checksums);
  EXPECT_EQ(testing::readFile(dir_.file("t2")), testing::readFile(dir_.file("t1")));
  expectSameAsText(dir_.file("columns.mat"), dir_.file("columns.txt"),
                   {"DEPTH", "WATER_TEMP", "PITCH", "PING_COUNT", "PRESSURE"},
                   {MAT_C_UINT16, MAT_C_SINGLE, MAT_C_INT16, MAT_C_UINT32, MAT_C_DOUBLE}, true);

  MatFile file(Mat_Open(dir_.file("columns.mat").c_str(), MAT_ACC_RDONLY));
  MatVar verdicts(Mat_VarRead(file.get(), std::string(kVerdictsName).c_str()));
  ASSERT_TRUE(verdicts);
  EXPECT_TRUE(verdicts->isLogical);
  ASSERT_EQ(verdicts->dims[0], 4u);
  const auto* held = static_cast<const std::uint8_t*>(verdicts->data);
  // The third frame fails its checksum but keeps its row, marked 0. It is the one mismatch that
  // the description counts below, among four converted frames.
  EXPECT_EQ(std::vector<int>(held, held + 4), (std::vector<int>{1, 1, 0, 1}));

  MatVar description(Mat_VarRead(file.get(), std::string(kDescriptionName).c_str()));
  ASSERT_TRUE(description);
  EXPECT_EQ(*static_cast<const std::uint8_t*>(member(description.get(), "complete")->data), 1);
  EXPECT_EQ(charText(member(description.get(), "header").get()), "SYNC01");
  EXPECT_EQ(charText(member(description.get(), "instrument").get()), "binary");
  // Column-major, rows padded with blanks.
  MatVar units = member(description.get(), "units");
  // Five units, padded to the longest, which has four characters. The character at (row, column)
  // is stored at row + 5 * column, so row 1 takes characters 1, 6, 11 and 16 of the text below,
  // "degC", and row 4 takes 4, 9, 14 and 19, "Pa" and two blanks.
  ASSERT_EQ(units->dims[0], 5u);
  ASSERT_EQ(units->dims[1], 4u);
  EXPECT_EQ(charText(units.get()), "cdcnPmed a ge   Cg  ");
  // The cast must match the stored type: counts are held as doubles, while the complete flag above
  // is a single byte.
  EXPECT_EQ(*static_cast<const double*>(member(description.get(), "frames_converted")->data), 4.0);
  EXPECT_EQ(*static_cast<const double*>(member(description.get(), "checksum_mismatches")->data),
            1.0);
}

TEST_P(MatColumnSinkTest, DelimitedExampleHoldsTheTextsNumbers) {
  ASSERT_NO_FATAL_FAILURE(convertDelimitedExampleAndCompare());
  MatFile file(Mat_Open(dir_.file("columns.mat").c_str(), MAT_ACC_RDONLY));
  EXPECT_FALSE(MatVar(Mat_VarReadInfo(file.get(), std::string(kVerdictsName).c_str())));
  MatVar description(Mat_VarRead(file.get(), std::string(kDescriptionName).c_str()));
  ASSERT_TRUE(description);
  MatVar wrong = member(description.get(), "wrong_field_counts");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->dims[0], 1u);
  EXPECT_EQ(static_cast<const double*>(wrong->data)[0], 4.0);  // 4 fields seen once
  EXPECT_EQ(static_cast<const double*>(wrong->data)[1], 1.0);
}

// A file that takes an earlier file's name, its blocks handed to the
// system's writeback as they are written, holds its own rows, all of them.
TEST_P(MatColumnSinkTest, ReplacingAnEarlierFileHoldsItsOwnRows) {
  const std::string binaryDef = example("binary/instrument.def");
  const std::string binaryRaw = example("binary/log.raw");
  ASSERT_EQ(
      convert(binaryDef, binaryRaw, dir_.file("t0"), dir_.file("columns.mat"), GetParam().rows)
          .status,
      0);
  ASSERT_NO_FATAL_FAILURE(convertDelimitedExampleAndCompare());
  MatFile file(Mat_Open(dir_.file("columns.mat").c_str(), MAT_ACC_RDONLY));
  EXPECT_FALSE(MatVar(Mat_VarReadInfo(file.get(), "DEPTH")));
}

// Random logs of both kinds, with awkward field texts and bytes, across many
// blocks.
TEST_P(MatColumnSinkTest, RandomLogsHoldTheTextsValues) {
  // The seed depends only on the block size (8 for one row, 10 for three, 7 for the default), so
  // each case has its own log and gets the same one on every run.
  std::mt19937 random(GetParam().rows + 7);
  // Binary: every type, a field that is not decoded, a checksum byte.
  testing::writeFile(dir_.file("b.def"),
                     "INSTRUMENT HD - 2 AS - NONE\nA u - 2 BS - NONE\nB u - 2 BU - NONE\n"
                     "C u - 4 BS - NONE\nD u - 4 BU - NONE\nE u - 4 BF - NONE\n"
                     "F u - 8 BD - NONE\nG u - 3 BU - NONE\nCHECK SUM - 1 BU - NONE\n");
  std::string binary;
  for (int frame = 0; frame < 300; ++frame) {
    std::string bytes = "HD";
    // The terms are the sizes of A to G in order, 27 bytes in all; with the header and the
    // checksum byte a frame is 30 bytes long. They have to be changed together with the definition
    // above.
    for (int i = 0; i < 2 + 2 + 4 + 4 + 4 + 8 + 3; ++i) bytes += static_cast<char>(random());
    unsigned sum = 0;
    for (const char c : bytes) sum += static_cast<unsigned char>(c);
    // Three frames in four get the byte that brings the sum of the whole frame to a multiple of
    // 256: a sum of 300 leaves 44, so the byte is 212 and the total 512. The outer % 256 turns 256
    // into 0 when the sum is already a multiple. The others get a random byte, so that both
    // verdicts occur.
    bytes += static_cast<char>(random() % 4 == 0 ? random() : (256 - sum % 256) % 256);
    binary += bytes;
  }
  testing::writeFile(dir_.file("b.raw"), binary);
  ASSERT_NO_FATAL_FAILURE(convertToTextAndMat(dir_.file("b.def"), dir_.file("b.raw"), "b"));
  expectSameAsText(dir_.file("b.mat"), dir_.file("b.txt"), {"A", "B", "C", "D", "E", "F", "G"},
                   {MAT_C_INT16, MAT_C_UINT16, MAT_C_INT32, MAT_C_UINT32, MAT_C_SINGLE,
                    MAT_C_DOUBLE, MAT_C_DOUBLE},
                   true);

  // Delimited: awkward texts, some frames refused.
  const char* const texts[] = {"0",   "-0",      "7x", "abc", "1e-400", "0x1p-3", "inf",
                               "nan", "-.5e-3x", "1e", ".",   "12.5",   "-3",     "0x"};
  // Two columns are called A and a third name starts with a digit. MAT variable names must be
  // unique and start with a letter, so the columns are looked up below as A, A_2 and x1B.
  testing::writeFile(dir_.file("d.def"),
                     "VLF_INSTRUMENT $X - 0 AS - NONE\nA u - 0 AS - NONE\nA u - 0 AS - NONE\n"
                     "1B u - 0 AS - NONE\n");
  std::string delimited;
  for (int frame = 0; frame < 300; ++frame) {
    delimited += "$X";
    // About one frame in ten gets two fields instead of three. Text and MAT-file must drop the
    // same frames, or the row counts in expectSameAsText differ.
    const int fields = random() % 10 == 0 ? 2 : 3;
    for (int i = 0; i < fields; ++i)
      delimited += std::string(",") + texts[random() % std::size(texts)];
    delimited += "\r\n";
  }
  testing::writeFile(dir_.file("d.raw"), delimited);
  ASSERT_NO_FATAL_FAILURE(convertToTextAndMat(dir_.file("d.def"), dir_.file("d.raw"), "d"));
  expectSameAsText(dir_.file("d.mat"), dir_.file("d.txt"), {"A", "A_2", "x1B"},
                   std::vector<matio_classes>(3, MAT_C_DOUBLE), false);
}

// Adds classes that the binary example lacks: unsigned 64-bit integers in TIME and 8-bit ones in
// STATUS and TRIM.
TEST_P(MatColumnSinkTest, LittleEndianExampleHoldsTheTextsValuesAndTypes) {
  ASSERT_NO_FATAL_FAILURE(convertToTextAndMat(example("little-endian/instrument.def"),
                                              example("little-endian/log.raw"), "columns"));
  expectSameAsText(dir_.file("columns.mat"), dir_.file("columns.txt"),
                   {"TIME", "STATUS", "TILT", "PACKETS", "WATER_TEMP", "PRESSURE", "TRIM"},
                   {MAT_C_UINT64, MAT_C_UINT8, MAT_C_INT16, MAT_C_UINT32, MAT_C_SINGLE,
                    MAT_C_DOUBLE, MAT_C_INT8},
                   true);
}

// Random little-endian frames of every type and a size that names none.
TEST_P(MatColumnSinkTest, RandomLittleEndianLogsHoldTheTextsValues) {
  std::mt19937 random(GetParam().rows + 11);
  // K, with 3 bytes, is the size without a type and is expected as doubles. The fields take 45
  // bytes, so a frame has 48 with the header and the checksum, and the loop below must add up to
  // the same sizes.
  testing::writeFile(dir_.file("l.def"),
                     "INSTRUMENT HD - 2 AS - NONE\nA u - 1 LS - NONE\nB u - 1 LU - NONE\n"
                     "C u - 2 LS - NONE\nD u - 2 LU - NONE\nE u - 4 LS - NONE\n"
                     "F u - 4 LU - NONE\nG u - 8 LS - NONE\nH u - 8 LU - NONE\n"
                     "I u - 4 LF - NONE\nJ u - 8 LD - NONE\nK u - 3 LU - NONE\n"
                     "CHECK SUM - 1 BU - NONE\n");
  std::string log;
  for (int frame = 0; frame < 300; ++frame) {
    std::string bytes = "HD";
    for (int i = 0; i < 1 + 1 + 2 + 2 + 4 + 4 + 8 + 8 + 4 + 8 + 3; ++i) {
      bytes += static_cast<char>(random());
    }
    unsigned sum = 0;
    for (const char c : bytes) sum += static_cast<unsigned char>(c);
    bytes += static_cast<char>(random() % 4 == 0 ? random() : (256 - sum % 256) % 256);
    log += bytes;
  }
  testing::writeFile(dir_.file("l.raw"), log);
  ASSERT_NO_FATAL_FAILURE(convertToTextAndMat(dir_.file("l.def"), dir_.file("l.raw"), "l"));
  expectSameAsText(dir_.file("l.mat"), dir_.file("l.txt"),
                   {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"},
                   {MAT_C_INT8, MAT_C_UINT8, MAT_C_INT16, MAT_C_UINT16, MAT_C_INT32, MAT_C_UINT32,
                    MAT_C_INT64, MAT_C_UINT64, MAT_C_SINGLE, MAT_C_DOUBLE, MAT_C_DOUBLE},
                   true);
}

INSTANTIATE_TEST_SUITE_P(BlockRows, MatColumnSinkTest,
                         ::testing::Values(BlockRowsCase{"Rows1", 1}, BlockRowsCase{"Rows3", 3},
                                           BlockRowsCase{"Default", 0}),
                         testing::CaseLabel());

// A log without frames still gives every column, with no rows.
TEST(MatColumnSinkEdgeTest, NoFramesGivesEmptyColumns) {
  testing::TempDir dir;
  testing::writeFile(dir.file("b.def"),
                     "INSTRUMENT HD - 2 AS - NONE\nA u - 2 BS - NONE\nCHECK SUM - 1 BU - NONE\n");
  // Holds no "HD", so no frame can start. The conversion still has to return 0 and leave a
  // readable file.
  testing::writeFile(dir.file("b.raw"), "no frames here");
  ASSERT_EQ(
      convert(dir.file("b.def"), dir.file("b.raw"), dir.file("t"), dir.file("b.mat"), 0).status, 0);
  MatFile file(Mat_Open(dir.file("b.mat").c_str(), MAT_ACC_RDONLY));
  ASSERT_TRUE(file);
  for (const char* name : {"A", "checksum_ok"}) {
    MatVar variable(Mat_VarReadInfo(file.get(), name));
    ASSERT_TRUE(variable) << name;
    // The product is 0 whichever dimension is empty, so the check does not depend on the exact
    // shape.
    EXPECT_EQ(variable->dims[0] * variable->dims[1], 0u) << name;
  }
  MatVar description(Mat_VarRead(file.get(), "plenvik_info"));
  ASSERT_TRUE(description);
  EXPECT_EQ(*static_cast<const double*>(member(description.get(), "frames_converted")->data), 0.0);
}

// The files in `dir` whose names hold `part`.
std::vector<std::string> filesNamed(const testing::TempDir& dir, std::string_view part) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.find(part) != std::string::npos) names.push_back(name);
  }
  return names;
}

// Copies the values, so they outlive the matio variable. A missing variable and one of another
// class both come back empty; the callers expect rows, so either shows up as a failure.
std::vector<std::int16_t> readInt16Column(mat_t* file, const char* name) {
  MatVar variable(Mat_VarRead(file, name));
  if (!variable || variable->class_type != MAT_C_INT16) return {};
  const auto* values = static_cast<const std::int16_t*>(variable->data);
  return std::vector<std::int16_t>(values, values + variable->dims[0] * variable->dims[1]);
}

// Writes a MAT-file of the column A with `rows` rows through the sink; the
// sink is finished as complete when `finish`, else destroyed unfinished.
// `whileWriting` runs after the frames, before the end.
template <typename WhileWriting>
void writeColumn(const std::string& path, std::int16_t rows, bool finish,
                 WhileWriting whileWriting) {
  std::unique_ptr<MatColumnSink> sink = MatColumnSink::create(path.c_str(), 2);
  ASSERT_TRUE(sink);
  Description description = testing::oneBinaryColumn("A", ValueClass::kInt16, true, "u");
  sink->begin(description);
  RowBlock row(description, 1);
  for (std::int16_t value = 0; value < rows; ++value) {
    const std::uint8_t verdict = value % 2 == 0 ? 1 : 0;
    std::memcpy(row.columnData(0), &value, sizeof value);
    std::memcpy(row.columnData(1), &verdict, 1);
    row.addRow();
    sink->rows(row);
    row.clear();
  }
  whileWriting();
  if (finish) {
    description.counts.instrument = InstrumentKind::kBinary;
    description.counts.framesConverted = static_cast<std::uint64_t>(rows);
    EXPECT_TRUE(sink->finish(description, true));
  }
}

// A conversion that fails leaves the file that was there before as it was,
// and no temporary file; its messages are the text's.
TEST(MatColumnSinkEdgeTest, FailedConversionLeavesTheEarlierFile) {
  testing::TempDir dir;
  testing::writeFile(dir.file("bad.def"), "GADGET HD - 2 AS - NONE\nA u - 2 BS - NONE\n");
  testing::writeFile(dir.file("b.raw"), "HD12");
  testing::writeFile(dir.file("old.mat"), "an older file");
  // The same bad definition goes through the text output first, to get the messages that the
  // MAT-file run must repeat.
  const Converted text =
      convert(dir.file("bad.def"), dir.file("b.raw"), dir.file("t1"), dir.file("c.txt"), kText);
  const Converted mat =
      convert(dir.file("bad.def"), dir.file("b.raw"), dir.file("t2"), dir.file("old.mat"), 0);
  EXPECT_EQ(mat.status, 1);
  EXPECT_EQ(testing::readFile(dir.file("old.mat")), "an older file");
  EXPECT_TRUE(filesNamed(dir, ".partial-").empty());
  EXPECT_EQ(mat.errors, text.errors);
  // Without this check, two runs that both reported nothing would pass the comparison above.
  EXPECT_NE(mat.errors.find("Unknown Instrument"), std::string::npos) << mat.errors;
}

// Until the new file is complete, the earlier one is at the path unchanged:
// a run cut short (a sink destroyed unfinished, as when the conversion is
// stopped) leaves it as it was and no temporary file.
TEST(MatColumnSinkEdgeTest, EarlierFileStaysWholeUntilTheNewOneIsComplete) {
  testing::TempDir dir;
  const std::string path = dir.file("c.mat");
  writeColumn(path, 3, true, [] {});
  const std::string earlier = testing::readFile(path);
  // The unfinished run must come first: it has to leave the 3-row file in place, which the second
  // pass again compares with `earlier` before replacing it with 7 rows.
  for (const bool finish : {false, true}) {
    writeColumn(path, 7, finish, [&] {
      EXPECT_EQ(testing::readFile(path), earlier);
      EXPECT_EQ(filesNamed(dir, ".partial-").size(), 1u);
    });
    EXPECT_TRUE(filesNamed(dir, ".partial-").empty());
    MatFile file(Mat_Open(path.c_str(), MAT_ACC_RDONLY));
    ASSERT_TRUE(file);
    EXPECT_EQ(readInt16Column(file.get(), "A").size(), finish ? 7u : 3u);
  }
}

// A program that holds the earlier file open keeps reading it whole, and the
// new file's verdicts are logical as soon as it is at the path.
TEST(MatColumnSinkEdgeTest, FileHeldOpenElsewhereIsNotDestroyed) {
  testing::TempDir dir;
  const std::string path = dir.file("c.mat");
  writeColumn(path, 3, true, [] {});
  // Opened before the second write and read after it, so the three old rows can come only from the
  // earlier file and not from the five-row one now at the path.
  MatFile held(Mat_Open(path.c_str(), MAT_ACC_RDONLY));
  ASSERT_TRUE(held);
  writeColumn(path, 5, true, [] {});
  EXPECT_EQ(readInt16Column(held.get(), "A"), (std::vector<std::int16_t>{0, 1, 2}));
  MatFile replaced(Mat_Open(path.c_str(), MAT_ACC_RDONLY));
  ASSERT_TRUE(replaced);
  EXPECT_EQ(readInt16Column(replaced.get(), "A"), (std::vector<std::int16_t>{0, 1, 2, 3, 4}));
  MatVar verdicts(Mat_VarRead(replaced.get(), "checksum_ok"));
  ASSERT_TRUE(verdicts);
  EXPECT_TRUE(verdicts->isLogical);
}

#if !defined(_WIN32)
// A pipe, like a device, takes no MAT-file: refused before the table is
// written, and left where it is.
TEST(MatColumnSinkEdgeTest, PipeIsRefusedAndStays) {
  testing::TempDir dir;
  const std::string pipe = dir.file("pipe");
  // An ordinary write-only open of a FIFO waits until there is a reader, and here there is none. A
  // sink that opened the pipe that way would hang this test instead of failing it.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(MatColumnSink::create(pipe.c_str()));
  const std::string def = std::string(PLENVIK_EXAMPLES_DIR) + "/binary/instrument.def";
  const std::string raw = std::string(PLENVIK_EXAMPLES_DIR) + "/binary/log.raw";
  const Converted mat = convert(def, raw, dir.file("t"), pipe, 0);
  EXPECT_EQ(mat.status, 1);
  EXPECT_EQ(mat.errors, "plenvik: Error: Cannot open '" + pipe + "' for writing.\n");
  EXPECT_FALSE(testing::exists(dir.file("t")));
  // lstat does not follow links, so it reports what is at the path itself.
  struct stat status {};
  ASSERT_EQ(lstat(pipe.c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  EXPECT_TRUE(filesNamed(dir, ".partial-").empty());
}
#endif

TEST(MatColumnSinkEdgeTest, UncreatableFileIsReportedAsTextIs) {
  testing::TempDir dir;
  const std::string def = std::string(PLENVIK_EXAMPLES_DIR) + "/binary/instrument.def";
  const std::string raw = std::string(PLENVIK_EXAMPLES_DIR) + "/binary/log.raw";
  // The folder is never made, so no file can be created at this path. The message must name the
  // path as the caller gave it.
  const std::string output = dir.file("missing-folder/c.mat");
  const Converted mat = convert(def, raw, dir.file("t"), output, 0);
  EXPECT_EQ(mat.status, 1);
  EXPECT_EQ(mat.errors, "plenvik: Error: Cannot open '" + output + "' for writing.\n");
}

// The rows of each chunk of a MAT-file's variable.
hsize_t chunkRowsOf(const std::string& path, const char* name) {
  const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  const hid_t dataset = file >= 0 ? H5Dopen2(file, name, H5P_DEFAULT) : -1;
  const hid_t creation = dataset >= 0 ? H5Dget_create_plist(dataset) : -1;
  hsize_t chunk[2] = {0, 0};
  if (creation >= 0) H5Pget_chunk(creation, 2, chunk);
  if (creation >= 0) H5Pclose(creation);
  if (dataset >= 0) H5Dclose(dataset);
  if (file >= 0) H5Fclose(file);
  return chunk[1];
}

// The last chunk of a MAT-file's variable of `rows` rows as the file stores
// it: its values, then what follows them in the chunk; empty where it cannot
// be read.
struct StoredChunk {
  std::vector<unsigned char> values;
  std::vector<unsigned char> after;
};

StoredChunk lastChunkOf(const std::string& path, const char* name, std::size_t rows) {
  StoredChunk stored;
  const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  const hid_t dataset = file >= 0 ? H5Dopen2(file, name, H5P_DEFAULT) : -1;
  const hid_t creation = dataset >= 0 ? H5Dget_create_plist(dataset) : -1;
  const hid_t type = dataset >= 0 ? H5Dget_type(dataset) : -1;
  hsize_t chunk[2] = {0, 0};
  if (creation >= 0 && type >= 0 && H5Pget_chunk(creation, 2, chunk) == 2 && chunk[1] > 0 &&
      rows > 0) {
    const std::size_t valueBytes = H5Tget_size(type);
    const hsize_t offset[2] = {0, (rows - 1) / chunk[1] * chunk[1]};
    hsize_t bytes = 0;
    std::uint32_t filters = 0;
    if (H5Dget_chunk_storage_size(dataset, offset, &bytes) >= 0 && bytes > 0) {
      std::vector<unsigned char> data(bytes);
      if (H5Dread_chunk(dataset, H5P_DEFAULT, offset, &filters, data.data()) >= 0) {
        const std::size_t valuesBytes =
            std::min<std::size_t>(data.size(), (rows - offset[1]) * valueBytes);
        stored.values.assign(data.begin(), data.begin() + valuesBytes);
        stored.after.assign(data.begin() + valuesBytes, data.end());
      }
    }
  }
  if (type >= 0) H5Tclose(type);
  if (creation >= 0) H5Pclose(creation);
  if (dataset >= 0) H5Dclose(dataset);
  if (file >= 0) H5Fclose(file);
  return stored;
}

// Rows per block and per chunk of the sink's own variables (0: the
// sink's choice), and frames in the log.
struct StraightCase {
  const char* label;
  std::size_t blockRows;
  std::size_t chunkRows;
  std::size_t frames;
};

void PrintTo(const StraightCase& c, std::ostream* os) { *os << c.label; }

class MatStraightChunksTest : public ::testing::TestWithParam<StraightCase> {};

// The sink's own variables, their whole chunks and the last block's short
// chunk written straight from the block and the rest appended by matio,
// hold what matio's own variables hold when every block goes through it:
// blocks of one chunk, blocks that start and end inside chunks, and the
// last, short block; values of every size, and the verdicts marked logical.
// Their chunks are the sink's, the last stored whole, zeros after the rows,
// as HDF5 fills a chunk that matio appends to.
TEST_P(MatStraightChunksTest, HoldWhatMatioWrites) {
  testing::TempDir dir;
  const StraightCase& c = GetParam();
  std::mt19937 random(static_cast<unsigned>(c.blockRows + c.frames));
  testing::writeFile(dir.file("b.def"),
                     "INSTRUMENT HD - 2 AS - NONE\nA u - 2 BS - NONE\nB u - 4 BU - NONE\n"
                     "C u - 4 BF - NONE\nD u - 8 BD - NONE\nCHECK SUM - 1 BU - NONE\n");
  std::string log;
  for (std::size_t frame = 0; frame < c.frames; ++frame) {
    log += "HD";
    // No 'H' among the values, so that no frame begins inside another.
    for (int i = 0; i < 2 + 4 + 4 + 8 + 1; ++i) {
      const auto byte = static_cast<char>(random());
      log += byte == 'H' ? 'h' : byte;
    }
  }
  testing::writeFile(dir.file("b.raw"), log);
  const Converted straightFile = convert(dir.file("b.def"), dir.file("b.raw"), dir.file("t1"),
                                         dir.file("straight.mat"), c.blockRows, true, c.chunkRows);
  ASSERT_EQ(straightFile.status, 0) << straightFile.errors;
  ASSERT_EQ(convert(dir.file("b.def"), dir.file("b.raw"), dir.file("t2"), dir.file("matio.mat"),
                    c.blockRows, false)
                .status,
            0);
  // Narrow rows: 4 MiB of them hold the largest chunks, unless the rows are
  // fewer, all in one block.
  const std::size_t chunkRows =
      c.chunkRows > 0 ? c.chunkRows : std::min<std::size_t>(65536, c.frames);
  MatFile straight(Mat_Open(dir.file("straight.mat").c_str(), MAT_ACC_RDONLY));
  MatFile matio(Mat_Open(dir.file("matio.mat").c_str(), MAT_ACC_RDONLY));
  ASSERT_TRUE(straight && matio);
  for (const char* name : {"A", "B", "C", "D", "checksum_ok", "frame_offset"}) {
    MatVar written(Mat_VarRead(straight.get(), name));
    MatVar expected(Mat_VarRead(matio.get(), name));
    ASSERT_TRUE(written && expected) << name;
    EXPECT_EQ(written->class_type, expected->class_type) << name;
    EXPECT_EQ(written->data_type, expected->data_type) << name;
    EXPECT_EQ(written->isLogical, expected->isLogical) << name;
    ASSERT_EQ(written->rank, 2) << name;
    ASSERT_EQ(written->dims[0], c.frames) << name;
    ASSERT_EQ(written->dims[1], 1u) << name;
    ASSERT_EQ(expected->dims[0], c.frames) << name;
    ASSERT_EQ(written->nbytes, expected->nbytes) << name;
    EXPECT_EQ(std::memcmp(written->data, expected->data, expected->nbytes), 0) << name;
    EXPECT_EQ(chunkRowsOf(dir.file("straight.mat"), name), chunkRows) << name;
    EXPECT_LE(chunkRowsOf(dir.file("matio.mat"), name), 4096u) << name;
    const StoredChunk last = lastChunkOf(dir.file("straight.mat"), name, c.frames);
    const std::size_t valueBytes = expected->nbytes / c.frames;
    const std::size_t lastRows = (c.frames - 1) % chunkRows + 1;
    ASSERT_EQ(last.values.size(), lastRows * valueBytes) << name;
    EXPECT_EQ(std::memcmp(last.values.data(),
                          static_cast<const unsigned char*>(expected->data) + expected->nbytes -
                              last.values.size(),
                          last.values.size()),
              0)
        << name;
    EXPECT_EQ(last.after, std::vector<unsigned char>((chunkRows - lastRows) * valueBytes, 0))
        << name;
  }
}

// A wide table's rows fill a block sooner: its variables are chunked by
// fewer rows (1024 for 600 eight-byte columns), so that the sink's two
// blocks stay small, and hold what matio's hold.
TEST(MatColumnSinkEdgeTest, WideTableIsChunkedByFewerRows) {
  testing::TempDir dir;
  constexpr int kFields = 600;
  std::string definition = "INSTRUMENT WD - 2 AS - NONE\n";
  for (int field = 0; field < kFields; ++field) {
    definition += 'F';
    definition += std::to_string(field);
    definition += " u - 8 BD - NONE\n";
  }
  testing::writeFile(dir.file("w.def"), definition);
  std::mt19937 random(600);
  std::string log;
  constexpr std::size_t kFrames = 2500;
  for (std::size_t frame = 0; frame < kFrames; ++frame) {
    log += "WD";
    for (int i = 0; i < 8 * kFields; ++i) {
      const auto byte = static_cast<char>(random());
      log += byte == 'W' ? 'w' : byte;
    }
  }
  testing::writeFile(dir.file("w.raw"), log);
  ASSERT_EQ(
      convert(dir.file("w.def"), dir.file("w.raw"), dir.file("t1"), dir.file("sink.mat"), 0).status,
      0);
  ASSERT_EQ(
      convert(dir.file("w.def"), dir.file("w.raw"), dir.file("t2"), dir.file("matio.mat"), 0, false)
          .status,
      0);
  MatFile sink(Mat_Open(dir.file("sink.mat").c_str(), MAT_ACC_RDONLY));
  MatFile matio(Mat_Open(dir.file("matio.mat").c_str(), MAT_ACC_RDONLY));
  ASSERT_TRUE(sink && matio);
  for (const char* name : {"F0", "F299", "F599", "frame_offset"}) {
    EXPECT_EQ(chunkRowsOf(dir.file("sink.mat"), name), 1024u) << name;
    MatVar written(Mat_VarRead(sink.get(), name));
    MatVar expected(Mat_VarRead(matio.get(), name));
    ASSERT_TRUE(written && expected) << name;
    ASSERT_EQ(written->dims[0], kFrames) << name;
    ASSERT_EQ(written->nbytes, expected->nbytes) << name;
    EXPECT_EQ(std::memcmp(written->data, expected->data, expected->nbytes), 0) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    BlockRows, MatStraightChunksTest,
    ::testing::Values(StraightCase{"Rows1", 1, 4096, 3 * 1 + 5},
                      StraightCase{"Rows2", 2, 4096, 3 * 2 + 1 + 5},
                      StraightCase{"Rows4095", 4095, 4096, 3 * 4095 + 2047 + 5},
                      StraightCase{"Rows4096", 4096, 4096, 3 * 4096 + 2048 + 5},
                      StraightCase{"Rows4097", 4097, 4096, 3 * 4097 + 2048 + 5},
                      StraightCase{"Rows6000", 6000, 4096, 3 * 6000 + 3000 + 5},
                      StraightCase{"Rows8192", 8192, 4096, 3 * 8192 + 4096 + 5},
                      StraightCase{"Rows8192Chunks8192", 8192, 8192, 3 * 8192 + 4096 + 5},
                      StraightCase{"DefaultShortLog", 0, 0, 1000},
                      StraightCase{"DefaultOneChunk", 0, 0, 65536},
                      StraightCase{"DefaultChunksAndMore", 0, 0, 3 * 65536 + 17}),
    testing::CaseLabel());

}  // namespace
}  // namespace plenvik
