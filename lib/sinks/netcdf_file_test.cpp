/*
 * Writes small files with NetcdfFile and reads them back through the plain netCDF-C API, so that a
 * mistake in the writer cannot cancel itself out. A typical test defines variables, writes
 * consecutive row ranges, closes the writer in an inner scope, then opens the same path with
 * ReadFile. The per-type tests get their columns as raw bytes from columnBytes, once for each
 * TypeCase; the fill value test runs once for each FillCase. The refusal tests pin down that
 * failure sticks: after one refused call the later ones fail too, and close() returns false.
 */
#include "sinks/netcdf_file.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "testing/test_support.h"

namespace plenvik {
namespace {

// A file opened for reading through the netCDF-C API, closed when it goes.
class ReadFile {
 public:
  // A failed open is kept in status_ and not reported here; the tests assert opened() before they
  // use the id.
  explicit ReadFile(const std::string& path) { status_ = nc_open(path.c_str(), NC_NOWRITE, &id_); }
  ~ReadFile() {
    // Only an id that nc_open filled in may go to nc_close.
    if (status_ == NC_NOERR) nc_close(id_);
  }
  // The object owns its netCDF id: a copy would close the same id a second time.
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;

  bool opened() const { return status_ == NC_NOERR; }
  int id() const { return id_; }
  // A missing name records a test failure but does not stop the test: the caller gets -1 and runs
  // on into its own checks.
  int variable(const char* name) const {
    int variableId = -1;
    EXPECT_EQ(nc_inq_varid(id_, name, &variableId), NC_NOERR) << name;
    return variableId;
  }
  // The row count as a reader sees it, which takes in rows that were skipped: with rows 0 to 2 and
  // 600 to 601 written, it is 602. The dimension is found by name first because netCDF-C gives
  // lengths by dimension id.
  std::size_t frames() const {
    int dimension = -1;
    std::size_t length = 0;
    EXPECT_EQ(nc_inq_dimid(id_, NetcdfFile::kFrameDimension, &dimension), NC_NOERR);
    EXPECT_EQ(nc_inq_dimlen(id_, dimension, &length), NC_NOERR);
    return length;
  }
  std::string text(int variableId, const char* name) const {
    std::size_t length = 0;
    // An absent attribute gives a marker and no test failure, so that a test can expect absence,
    // as for the long_name of WATER_TEMP. An attribute that is present but empty would give an
    // empty string.
    if (nc_inq_attlen(id_, variableId, name, &length) != NC_NOERR) return "(none)";
    // nc_get_att_text adds no terminating null, so the string gets its size from the attribute's
    // own length.
    std::string value(length, '\0');
    EXPECT_EQ(nc_get_att_text(id_, variableId, name, value.data()), NC_NOERR);
    return value;
  }
  // NC_NAT is the type of no stored attribute, so it can stand for "absent" here.
  nc_type attributeType(int variableId, const char* name) const {
    nc_type type = NC_NAT;
    return nc_inq_atttype(id_, variableId, name, &type) == NC_NOERR ? type : NC_NAT;
  }
  // nc_inq_var_chunking writes one size for each dimension of the variable. A single `rows` is
  // room enough only for variables with one dimension; one with two would need an array.
  std::size_t chunkRows(int variableId) const {
    int storage = -1;
    std::size_t rows = 0;
    EXPECT_EQ(nc_inq_var_chunking(id_, variableId, &storage, &rows), NC_NOERR);
    EXPECT_EQ(storage, NC_CHUNKED);
    return rows;
  }

 private:
  int id_ = -1;
  int status_ = NC_EBADID;
};

// Sets just the name and type; the tests that need units, flags or a fill value change the
// returned definition before they hand it to defineVariable.
NetcdfVariableDefinition variable(std::string name, NetcdfType type = NetcdfType::kDouble) {
  NetcdfVariableDefinition definition;
  definition.name = std::move(name);
  definition.type = type;
  return definition;
}

// The values of each type that a column can hold at its extremes.
template <typename T>
std::vector<T> extremesOf() {
  using Limits = std::numeric_limits<T>;
  // For integers lowest() and min() are the same number, so it stands in the list twice (three
  // zeros for unsigned types). For floating types min() is the smallest positive normal value, not
  // the most negative.
  std::vector<T> values{Limits::lowest(), Limits::max(), T{0}, T{1}, Limits::min()};
  if constexpr (std::is_floating_point_v<T>) {
    // The braces compile for float as well: a constant within range may be narrowed even when it
    // is rounded, as 0.1 is.
    values.insert(values.end(), {Limits::quiet_NaN(), Limits::infinity(), -Limits::infinity(),
                                 T{-0.0}, Limits::denorm_min(), T{0.1}});
  } else if constexpr (std::is_signed_v<T>) {
    // This has to sit behind `if constexpr`: T{-1} is a narrowing error for an unsigned type and
    // would not compile there.
    values.push_back(T{-1});
  }
  return values;
}

// `rows` values cycling through the type's extremes, as bytes.
template <typename T>
std::vector<unsigned char> columnBytes(std::size_t rows) {
  const std::vector<T> extremes = extremesOf<T>();
  std::vector<unsigned char> bytes(rows * sizeof(T));
  for (std::size_t row = 0; row < rows; ++row) {
    const T value = extremes[(row * 7 + row / 3) % extremes.size()];
    // Copied with memcpy because the column is handed on as untyped bytes. With 4-byte values, row
    // 3 fills bytes 12 to 15.
    std::memcpy(bytes.data() + row * sizeof(T), &value, sizeof(T));
  }
  return bytes;
}

// One netCDF type as the writer names it, beside the type the file must then report. `bytes`
// points at a columnBytes instantiation, which lets the test bodies work on raw bytes without
// knowing the C++ element type.
struct TypeCase {
  const char* label;
  NetcdfType type;
  nc_type fileType;
  std::vector<unsigned char> (*bytes)(std::size_t rows);
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TypeCase. Without it a failing case would be printed as a dump of the struct's bytes.
void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.label; }

// The leading `::` matters: inside plenvik a bare `testing` names the project's own helpers, such
// as testing::TempDir, and not GoogleTest.
class NetcdfTypeTest : public ::testing::TestWithParam<TypeCase> {};

// Blocks of uneven sizes that straddle chunk boundaries (chunks of 512 rows
// from the hint), then read back as one column, byte for byte (NaN too).
TEST_P(NetcdfTypeTest, ColumnWrittenInBlocksReadsBackWhole) {
  const TypeCase& c = GetParam();
  const testing::TempDir dir;
  const std::string path = dir.file("types.nc");
  constexpr std::size_t kRows = 1300;
  const std::vector<unsigned char> bytes = c.bytes(kRows);
  const std::size_t valueBytes = sizeOfNetcdfType(c.type);
  // The offsets below step by valueBytes, so a disagreement with the sizeof(T) used in columnBytes
  // has to stop the test before anything is written.
  ASSERT_EQ(bytes.size(), kRows * valueBytes);
  {
    // The inner scope ends the writer's life before the file is opened for reading. The hint of
    // 300 rows is rounded up to the next power of two, 512.
    NetcdfFile file(path, /*rowsHint=*/300);
    const auto column = file.defineVariable(variable("column", c.type));
    ASSERT_TRUE(column);
    EXPECT_EQ(file.chunkRows(*column), 512u);
    ASSERT_TRUE(file.endDefinitions());
    std::size_t row = 0;
    // The blocks add up to 1300 rows. The third covers rows 511 and 512, the last row of one chunk
    // and the first of the next; the fourth covers 513 to 1112 and crosses the boundary at 1024.
    // The last ends at row 1299, inside a chunk that stays partly empty.
    for (const std::size_t block : {1u, 510u, 2u, 600u, 187u}) {
      ASSERT_TRUE(file.writeRows(*column, row, block, bytes.data() + row * valueBytes));
      row += block;
    }
    ASSERT_EQ(row, kRows);
    ASSERT_TRUE(file.close());
  }
  const ReadFile read(path);
  ASSERT_TRUE(read.opened());
  EXPECT_EQ(read.frames(), kRows);
  const int column = read.variable("column");
  nc_type type = NC_NAT;
  ASSERT_EQ(nc_inq_vartype(read.id(), column, &type), NC_NOERR);
  EXPECT_EQ(type, c.fileType);
  EXPECT_EQ(read.chunkRows(column), 512u);
  std::vector<unsigned char> back(bytes.size());
  const std::size_t start = 0;
  // The untyped call returns values in the variable's own type, without conversion, so the bytes
  // can be compared with those that went in.
  ASSERT_EQ(nc_get_vara(read.id(), column, &start, &kRows, back.data()), NC_NOERR);
  EXPECT_TRUE(testing::sameBytes(
      std::string_view(reinterpret_cast<const char*>(back.data()), back.size()),
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

// Whole chunks written straight give what netCDF-C writes through the chunk
// cache: blocks of one chunk, of several, of chunks and a few rows more, and
// blocks that start inside a chunk, which netCDF-C writes as before.
TEST_P(NetcdfTypeTest, StraightChunksReadBackAsWrittenThroughNetcdf) {
  const TypeCase& c = GetParam();
  const testing::TempDir dir;
  constexpr std::size_t kRows = 4196;
  const std::vector<unsigned char> bytes = c.bytes(kRows);
  const std::size_t valueBytes = sizeOfNetcdfType(c.type);
  // Index 0 holds what the straight writer produced and index 1 what came through the cache, both
  // read in the same way.
  std::vector<unsigned char> back[2];
  for (const bool straight : {true, false}) {
    const std::string path = dir.file(straight ? "straight.nc" : "cached.nc");
    {
      NetcdfFile file(path, /*rowsHint=*/300, straight);
      const auto column = file.defineVariable(variable("column", c.type));
      ASSERT_TRUE(column);
      ASSERT_EQ(file.chunkRows(*column), 512u);
      ASSERT_TRUE(file.endDefinitions());
      std::size_t row = 0;
      // The blocks start at rows 0, 512, 1539, 2048, 2560 and 4096. The 1027 rows are two chunks
      // and three rows more; the 509 complete the chunk those three began; 1536 is three whole
      // chunks; the last 100 open a chunk that is never filled. Changing one number moves the
      // later starts off the chunk boundaries.
      for (const std::size_t block : {512u, 1027u, 509u, 512u, 1536u, 100u}) {
        ASSERT_TRUE(file.writeRows(*column, row, block, bytes.data() + row * valueBytes));
        row += block;
      }
      ASSERT_EQ(row, kRows);
      // An attribute put after the rows shows that netCDF-C can still work on the file once chunks
      // have been written past its cache.
      ASSERT_TRUE(file.putGlobalText("title", "after the rows"));
      ASSERT_TRUE(file.close());
    }
    const ReadFile read(path);
    ASSERT_TRUE(read.opened());
    EXPECT_EQ(read.frames(), kRows) << path;
    const int column = read.variable("column");
    EXPECT_EQ(read.chunkRows(column), 512u) << path;
    EXPECT_EQ(read.text(NC_GLOBAL, "title"), "after the rows") << path;
    back[straight ? 0 : 1].resize(bytes.size());
    const std::size_t start = 0;
    ASSERT_EQ(nc_get_vara(read.id(), column, &start, &kRows, back[straight ? 0 : 1].data()),
              NC_NOERR);
  }
  // Equality of the two files alone would also hold if both were wrong in the same way, hence the
  // second comparison with the input.
  EXPECT_EQ(back[0], back[1]);
  EXPECT_EQ(back[0], bytes);
}

// A chunk begun straight with fewer rows than it holds keeps the fill value
// after them, as HDF5's cache would: rows skipped and then taken in by a
// later, longer write read as the fill value either way.
TEST(NetcdfFileTest, ShortChunkWrittenStraightHoldsTheFillValueAfterItsRows) {
  const testing::TempDir dir;
  const std::vector<double> rows{1.5, -2.5, 3.5, 4.5, 5.5};
  std::vector<double> back[2];
  for (const bool straight : {true, false}) {
    const std::string path = dir.file(straight ? "straight.nc" : "cached.nc");
    {
      NetcdfFile file(path, /*rowsHint=*/300, straight);
      // The fill value must be set before defineVariable, which takes the whole definition at
      // once.
      NetcdfVariableDefinition definition = variable("column");
      definition.fillValue = -999.0;
      const auto column = file.defineVariable(definition);
      ASSERT_TRUE(column);
      ASSERT_TRUE(file.endDefinitions());
      ASSERT_TRUE(file.writeRows(*column, 0, 3, rows.data()));
      // Chunks hold 512 rows here, so the first write leaves rows 3 to 511 of chunk 0 open, and
      // this one lands in chunk 1 as its rows 88 and 89. Rows 3 to 599 are never written.
      ASSERT_TRUE(file.writeRows(*column, 600, 2, rows.data() + 3));
      ASSERT_TRUE(file.close());
    }
    const ReadFile read(path);
    ASSERT_TRUE(read.opened());
    ASSERT_EQ(read.frames(), 602u) << path;
    back[straight ? 0 : 1].resize(602);
    const std::size_t start = 0;
    const std::size_t count = 602;
    ASSERT_EQ(nc_get_vara_double(read.id(), read.variable("column"), &start, &count,
                                 back[straight ? 0 : 1].data()),
              NC_NOERR);
  }
  EXPECT_EQ(back[0], back[1]);
  // Row 2 is the last one written in the first chunk, rows 3 and 511 are the two ends of its
  // unwritten tail, and row 601 is the last of the file.
  EXPECT_EQ(back[0][2], 3.5);
  EXPECT_EQ(back[0][3], -999.0);
  EXPECT_EQ(back[0][511], -999.0);
  EXPECT_EQ(back[0][601], 5.5);
}

// Without a hint every chunk is 1 MiB of values; a hint only ever shrinks it,
// to a power of two and no fewer than the minimum.
TEST_P(NetcdfTypeTest, ChunksHoldAMebibyteOrTheHintedRows) {
  const TypeCase& c = GetParam();
  const testing::TempDir dir;
  // The full chunk depends on the width of the type: 131072 rows for an 8-byte value, 1048576 for
  // a 1-byte one.
  const std::uint64_t full = NetcdfFile::kChunkBytes / sizeOfNetcdfType(c.type);
  struct Hint {
    std::uint64_t rows;
    std::uint64_t chunk;
  };
  // A hint of 0 means no hint. 1000 rounds up to 1024, while 1024 is a power of two already and
  // stays. One row below the full chunk still rounds up to it, one row above is capped. No 64-bit
  // power of two lies above UINT64_MAX, so rounding up before capping would overflow there.
  for (const Hint hint :
       {Hint{0, full}, Hint{1, NetcdfFile::kMinimumChunkRows}, Hint{1000, 1024}, Hint{1024, 1024},
        Hint{full - 1, full}, Hint{full + 1, full}, Hint{UINT64_MAX, full}}) {
    const std::string path = dir.file("chunks" + std::to_string(hint.rows) + ".nc");
    {
      NetcdfFile file(path, hint.rows);
      const auto column = file.defineVariable(variable("column", c.type));
      ASSERT_TRUE(column);
      EXPECT_EQ(file.chunkRows(*column), hint.chunk) << "hint " << hint.rows;
      // The file is closed with no rows and without endDefinitions(): the chunk size is settled by
      // the definition alone.
      ASSERT_TRUE(file.close());
    }
    const ReadFile read(path);
    ASSERT_TRUE(read.opened());
    EXPECT_EQ(read.chunkRows(read.variable("column")), hint.chunk) << "hint " << hint.rows;
  }
}

// In each line the file type and the C++ element type must agree in width and kind, because the
// bytes read back are compared with the bytes generated. A new NetcdfType is covered by the
// per-type tests only once it has a line here.
INSTANTIATE_TEST_SUITE_P(
    Types, NetcdfTypeTest,
    ::testing::Values(
        TypeCase{"Byte", NetcdfType::kByte, NC_BYTE, columnBytes<std::int8_t>},
        TypeCase{"Short", NetcdfType::kShort, NC_SHORT, columnBytes<std::int16_t>},
        TypeCase{"UShort", NetcdfType::kUShort, NC_USHORT, columnBytes<std::uint16_t>},
        TypeCase{"Int", NetcdfType::kInt, NC_INT, columnBytes<std::int32_t>},
        TypeCase{"UInt", NetcdfType::kUInt, NC_UINT, columnBytes<std::uint32_t>},
        TypeCase{"UInt64", NetcdfType::kUInt64, NC_UINT64, columnBytes<std::uint64_t>},
        TypeCase{"UByte", NetcdfType::kUByte, NC_UBYTE, columnBytes<std::uint8_t>},
        TypeCase{"Int64", NetcdfType::kInt64, NC_INT64, columnBytes<std::int64_t>},
        TypeCase{"Float", NetcdfType::kFloat, NC_FLOAT, columnBytes<float>},
        TypeCase{"Double", NetcdfType::kDouble, NC_DOUBLE, columnBytes<double>}),
    testing::CaseLabel());

// Several variables written side by side, block after block, with their CF
// attributes, and global attributes put both before the rows and after them
// (a conversion knows its counts only at the end).
TEST(NetcdfFileTest, VariablesAndAttributesReadBack) {
  const testing::TempDir dir;
  const std::string path = dir.file("columns.nc");
  // Holds both ends of the 16-bit range, so no value is left over that could serve as a silent "no
  // value".
  const std::vector<std::int16_t> depth{-5, 0, 7, 32767, -32768, 12};
  // 3e300 is far beyond the range of float (about 3.4e38), so it survives only if the column is
  // really stored as double.
  const std::vector<double> temperature{1.5, -0.25, 3e300, 0, 2, 4};
  const std::vector<std::int8_t> verdict{1, 1, 0, 1, 0, 1};
  {
    NetcdfFile file(path);
    ASSERT_TRUE(file.putGlobalText("Conventions", "CF-1.8"));
    NetcdfVariableDefinition depthDefinition = variable("DEPTH", NetcdfType::kShort);
    depthDefinition.units = "cm";
    depthDefinition.longName = "depth";
    NetcdfVariableDefinition temperatureDefinition = variable("WATER_TEMP", NetcdfType::kDouble);
    temperatureDefinition.units = "degC";
    temperatureDefinition.fillValue = -999.0;
    NetcdfVariableDefinition verdictDefinition = variable("checksum_ok", NetcdfType::kByte);
    verdictDefinition.longName = "checksum verdict";
    // The values pair with the words of flagMeanings by position: 0 is "mismatch" and 1 is
    // "match".
    verdictDefinition.flagValues = {0, 1};
    verdictDefinition.flagMeanings = "mismatch match";
    const auto depthColumn = file.defineVariable(depthDefinition);
    const auto temperatureColumn = file.defineVariable(temperatureDefinition);
    const auto verdictColumn = file.defineVariable(verdictDefinition);
    ASSERT_TRUE(depthColumn && temperatureColumn && verdictColumn);
    ASSERT_TRUE(file.endDefinitions());
    // Two rows at a time for each variable in turn, at rows 0, 2 and 4: a row number counts within
    // its own variable, and writing one does not move the others.
    for (std::size_t row = 0; row < depth.size(); row += 2) {
      ASSERT_TRUE(file.writeRows(*depthColumn, row, 2, &depth[row]));
      ASSERT_TRUE(file.writeRows(*temperatureColumn, row, 2, &temperature[row]));
      ASSERT_TRUE(file.writeRows(*verdictColumn, row, 2, &verdict[row]));
    }
    // 4000000000 does not fit a signed 32-bit integer (at most 2147483647), which is why the
    // attribute is expected as NC_INT64 below.
    const std::int64_t counts[] = {6, 0, 4000000000};
    ASSERT_TRUE(file.putGlobalIntegers("wrong_field_counts", counts));
    const std::int64_t frames[] = {6};
    ASSERT_TRUE(file.putGlobalIntegers("frames_converted", frames));
    ASSERT_TRUE(file.putGlobalText("instrument", "binary"));
    ASSERT_TRUE(file.close());
  }
  const ReadFile read(path);
  ASSERT_TRUE(read.opened());
  EXPECT_EQ(read.frames(), depth.size());

  const int depthColumn = read.variable("DEPTH");
  EXPECT_EQ(read.text(depthColumn, "units"), "cm");
  EXPECT_EQ(read.text(depthColumn, "long_name"), "depth");
  std::vector<std::int16_t> depthBack(depth.size());
  ASSERT_EQ(nc_get_var_short(read.id(), depthColumn, depthBack.data()), NC_NOERR);
  EXPECT_EQ(depthBack, depth);
  // No fill value asked for: none, not even the library's default one, which
  // some readers would take as "no value" (-32767 here).
  int noFill = 0;
  ASSERT_EQ(nc_inq_var_fill(read.id(), depthColumn, &noFill, nullptr), NC_NOERR);
  EXPECT_EQ(noFill, 1);
  EXPECT_EQ(read.attributeType(depthColumn, "_FillValue"), NC_NAT);

  const int temperatureColumn = read.variable("WATER_TEMP");
  EXPECT_EQ(read.text(temperatureColumn, "units"), "degC");
  EXPECT_EQ(read.text(temperatureColumn, "long_name"), "(none)");
  EXPECT_EQ(read.attributeType(temperatureColumn, "_FillValue"), NC_DOUBLE);
  double fill = 0;
  ASSERT_EQ(nc_get_att_double(read.id(), temperatureColumn, "_FillValue", &fill), NC_NOERR);
  EXPECT_EQ(fill, -999.0);
  std::vector<double> temperatureBack(temperature.size());
  ASSERT_EQ(nc_get_var_double(read.id(), temperatureColumn, temperatureBack.data()), NC_NOERR);
  EXPECT_EQ(temperatureBack, temperature);

  const int verdictColumn = read.variable("checksum_ok");
  EXPECT_EQ(read.attributeType(verdictColumn, "flag_values"), NC_BYTE);
  signed char flags[2] = {};
  std::size_t flagCount = 0;
  ASSERT_EQ(nc_inq_attlen(read.id(), verdictColumn, "flag_values", &flagCount), NC_NOERR);
  ASSERT_EQ(flagCount, 2u);
  ASSERT_EQ(nc_get_att_schar(read.id(), verdictColumn, "flag_values", flags), NC_NOERR);
  EXPECT_EQ(flags[0], 0);
  EXPECT_EQ(flags[1], 1);
  EXPECT_EQ(read.text(verdictColumn, "flag_meanings"), "mismatch match");
  std::vector<std::int8_t> verdictBack(verdict.size());
  ASSERT_EQ(nc_get_var_schar(read.id(), verdictColumn,
                             reinterpret_cast<signed char*>(verdictBack.data())),
            NC_NOERR);
  EXPECT_EQ(verdictBack, verdict);

  EXPECT_EQ(read.text(NC_GLOBAL, "Conventions"), "CF-1.8");
  EXPECT_EQ(read.text(NC_GLOBAL, "instrument"), "binary");
  EXPECT_EQ(read.attributeType(NC_GLOBAL, "wrong_field_counts"), NC_INT64);
  long long counts[3] = {};
  ASSERT_EQ(nc_get_att_longlong(read.id(), NC_GLOBAL, "wrong_field_counts", counts), NC_NOERR);
  EXPECT_EQ(counts[2], 4000000000LL);
  long long frames = 0;
  ASSERT_EQ(nc_get_att_longlong(read.id(), NC_GLOBAL, "frames_converted", &frames), NC_NOERR);
  EXPECT_EQ(frames, 6);
}

// A file given up without close(), by a move or by going away, is still
// closed, and holds what was written.
TEST(NetcdfFileTest, DestructorClosesWhatWasNotClosed) {
  const testing::TempDir dir;
  const std::string path = dir.file("dropped.nc");
  const std::vector<float> values{1, 2, 3};
  {
    NetcdfFile first(path);
    const auto column = first.defineVariable(variable("v", NetcdfType::kFloat));
    ASSERT_TRUE(column);
    // The column number was handed out by `first` and must stay valid for the object that took the
    // file over. At the end of the scope `file` is destroyed before `first`, which by then must
    // not close the file again.
    NetcdfFile file(std::move(first));
    // Rows are written without a call to endDefinitions(), which writeRows therefore must not
    // require.
    ASSERT_TRUE(file.writeRows(*column, 0, values.size(), values.data()));
  }
  const ReadFile read(path);
  ASSERT_TRUE(read.opened());
  std::vector<float> back(values.size());
  ASSERT_EQ(nc_get_var_float(read.id(), read.variable("v"), back.data()), NC_NOERR);
  EXPECT_EQ(back, values);
}

// A file that cannot be created: every later call refused without a crash,
// and nothing printed by the libraries (the command line's standard error is
// the user's).
TEST(NetcdfFileTest, UnwritablePathIsRefused) {
  const testing::TempDir dir;
  // Three ways for creation to fail: a parent folder that does not exist, a path that is itself a
  // directory, and an empty path.
  for (const std::string& path :
       {dir.file("missing-folder/out.nc"), dir.path().string(), std::string()}) {
    ::testing::internal::CaptureStderr();
    NetcdfFile file(path);
    EXPECT_FALSE(file.defineVariable(variable("v")));
    EXPECT_FALSE(file.putGlobalText("a", "b"));
    EXPECT_FALSE(file.endDefinitions());
    // A valid value goes with the call, so that the refusal comes from the failed file and not
    // from the data.
    const double value = 1;
    EXPECT_FALSE(file.writeRows(0, 0, 1, &value));
    EXPECT_FALSE(file.close());
    // HDF5 by default prints its error stack to standard error when a call fails, so an empty
    // capture means that this was kept quiet.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << path;
  }
  // The missing parent folder must not be created on the way.
  EXPECT_FALSE(testing::exists(dir.file("missing-folder/out.nc")));
}

// What cannot go into a file is refused, and the file with it: every later
// call fails and close() says so. Each refusal has a twin that differs only
// in what is wrong and is taken, so that the refusal is for that fault.
TEST(NetcdfFileTest, RefusalsFailTheFile) {
  const testing::TempDir dir;
  struct Refusal {
    const char* label;
    NetcdfVariableDefinition refused;
    NetcdfVariableDefinition taken;
  };
  // Two flag values, so the meanings must hold two words. Spaces around and between words do not
  // count: " bad  good " is two words and accepted, " bad  " is one and refused.
  const auto withFlags = [](NetcdfType type, const char* meanings) {
    NetcdfVariableDefinition definition = variable("f", type);
    definition.flagValues = {0, 1};
    definition.flagMeanings = meanings;
    return definition;
  };
  // The variable is a signed byte, which ends at 127: a fill value of 128 is the first that does
  // not fit.
  const auto withFill = [](std::int64_t fill) {
    NetcdfVariableDefinition definition = variable("f", NetcdfType::kByte);
    definition.fillValue = fill;
    return definition;
  };
  const Refusal refusals[] = {
      {"taken name", variable("DEPTH"), variable("DEPTH_2")},
      {"invalid name", variable("a/b"), variable("a_b")},
      {"flags of a float", withFlags(NetcdfType::kFloat, "no yes"),
       withFlags(NetcdfType::kByte, "no yes")},
      {"flags without their meanings", withFlags(NetcdfType::kByte, " bad  "),
       withFlags(NetcdfType::kByte, " bad  good ")},
      {"fill value out of range", withFill(128), withFill(127)},
  };
  for (const Refusal& refusal : refusals) {
    // The accepted twin runs first. Both runs use the same path, so each new NetcdfFile has to
    // replace the file that the one before left there.
    for (const bool refused : {false, true}) {
      NetcdfFile file(dir.file("refusals.nc"));
      // Defined in each file so that the "taken name" case has a name to collide with; the twin
      // DEPTH_2 does not.
      ASSERT_TRUE(file.defineVariable(variable("DEPTH", NetcdfType::kShort)));
      if (!refused) {
        EXPECT_TRUE(file.defineVariable(refusal.taken)) << refusal.label;
        EXPECT_TRUE(file.close()) << refusal.label;
        continue;
      }
      EXPECT_FALSE(file.defineVariable(refusal.refused)) << refusal.label;
      // This definition has nothing wrong with it: it is refused only because the file has already
      // failed.
      EXPECT_FALSE(file.defineVariable(variable("other"))) << refusal.label;
      EXPECT_FALSE(file.close()) << refusal.label;
    }
  }
}

TEST(NetcdfFileTest, UnknownVariableIsRefused) {
  const testing::TempDir dir;
  NetcdfFile file(dir.file("rows.nc"));
  const auto column = file.defineVariable(variable("v", NetcdfType::kInt));
  ASSERT_TRUE(column);
  const std::int32_t values[] = {1, 2};
  ASSERT_TRUE(file.writeRows(*column, 0, 2, values));
  // One variable is defined, so the number after its own belongs to none.
  EXPECT_FALSE(file.writeRows(*column + 1, 0, 2, values));
  // The same call with a good variable and the next free rows, refused because of the failure just
  // before.
  EXPECT_FALSE(file.writeRows(*column, 2, 2, values));
  EXPECT_FALSE(file.close());
}

// `fill` is a variant, so a case also fixes the kind of number the value arrives as: 128 as an
// unsigned integer and -32767.0 as a real take different ways through the check. `fits` is the
// expected answer.
struct FillCase {
  const char* label;
  NetcdfType type;
  NetcdfNumber fill;
  bool fits;
};
void PrintTo(const FillCase& c, std::ostream* out) { *out << c.label; }

class NetcdfFillTest : public ::testing::TestWithParam<FillCase> {};

// A fill value goes into the file only when the variable's type holds it
// exactly; checked at the edges of each type's range.
TEST_P(NetcdfFillTest, FitsOnlyWhenHeldExactly) {
  const FillCase& c = GetParam();
  const testing::TempDir dir;
  const std::string path = dir.file("fill.nc");
  {
    NetcdfFile file(path);
    NetcdfVariableDefinition definition = variable("v", c.type);
    definition.fillValue = c.fill;
    EXPECT_EQ(file.defineVariable(definition).has_value(), c.fits);
    // A refused fill value fails the whole file, so close() must give the same answer as the
    // definition.
    EXPECT_EQ(file.close(), c.fits);
  }
  if (!c.fits) return;
  const ReadFile read(path);
  ASSERT_TRUE(read.opened());
  const int variable = read.variable("v");
  // Starts at 1, so the expectation of 0 can be met only if the library reports that a fill value
  // is set.
  int noFill = 1;
  // nc_inq_var_fill writes the value in the variable's own type; eight bytes hold the widest of
  // them.
  unsigned char stored[8] = {};
  ASSERT_EQ(nc_inq_var_fill(read.id(), variable, &noFill, stored), NC_NOERR);
  EXPECT_EQ(noFill, 0);
  // The stored value read back as the number it was given as.
  double asReal = 0;
  ASSERT_EQ(nc_get_att_double(read.id(), variable, "_FillValue", &asReal), NC_NOERR);
  std::visit(
      [&](auto given) {
        using V = decltype(given);
        if constexpr (std::is_floating_point_v<V>) {
          // NaN differs from itself, so an equality check would fail for a NaN that was stored
          // correctly.
          if (std::isnan(given)) {
            EXPECT_TRUE(std::isnan(asReal));
          } else {
            EXPECT_EQ(asReal, given);
          }
        } else {
          // Integers are read back as integers because a double is exact only up to 2^53:
          // UINT64_MAX would come back as 2^64.
          long long asInteger = 0;
          unsigned long long asUnsigned = 0;
          if constexpr (std::is_signed_v<V>) {
            // A failed ASSERT here leaves only the lambda, not the test around it.
            ASSERT_EQ(nc_get_att_longlong(read.id(), variable, "_FillValue", &asInteger), NC_NOERR);
            EXPECT_EQ(asInteger, given);
          } else {
            ASSERT_EQ(nc_get_att_ulonglong(read.id(), variable, "_FillValue", &asUnsigned),
                      NC_NOERR);
            EXPECT_EQ(asUnsigned, given);
          }
        }
      },
      c.fill);
}

// The first whole numbers past the signed and the unsigned 64-bit range. As powers of two both are
// exact in a double, so a check that compares with `<=` against a rounded maximum would wrongly
// let them in.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

// Most edges are probed from both sides. Just below 2^64 doubles lie 2048 apart, so kTwoTo64 -
// 2048 is the largest that fits UInt64. A float has 24 significant bits: 16777216 (2^24) is exact
// and 16777217 is not. INT64_MAX and UINT64_MAX would be rounded up to 2^63 and 2^64 in a double
// and are refused, while INT64_MIN is a power of two and fits.
INSTANTIATE_TEST_SUITE_P(
    Edges, NetcdfFillTest,
    ::testing::Values(
        FillCase{"ByteLowest", NetcdfType::kByte, std::int64_t{-128}, true},
        FillCase{"ByteBelowLowest", NetcdfType::kByte, std::int64_t{-129}, false},
        FillCase{"ByteAboveHighest", NetcdfType::kByte, std::uint64_t{128}, false},
        FillCase{"ShortFromReal", NetcdfType::kShort, -32767.0, true},
        FillCase{"ShortFromFraction", NetcdfType::kShort, 1.5, false},
        FillCase{"ShortFromNaN", NetcdfType::kShort, std::nan(""), false},
        FillCase{"UShortHighest", NetcdfType::kUShort, std::int64_t{65535}, true},
        FillCase{"UShortNegative", NetcdfType::kUShort, std::int64_t{-1}, false},
        FillCase{"IntFromRealAboveHighest", NetcdfType::kInt, 2147483648.0, false},
        FillCase{"UIntHighest", NetcdfType::kUInt, std::uint64_t{4294967295U}, true},
        FillCase{"UInt64Highest", NetcdfType::kUInt64, UINT64_MAX, true},
        FillCase{"UInt64FromRealTwoTo64", NetcdfType::kUInt64, kTwoTo64, false},
        FillCase{"UInt64FromRealBelowTwoTo64", NetcdfType::kUInt64, kTwoTo64 - 2048.0, true},
        FillCase{"UInt64FromNegative", NetcdfType::kUInt64, std::int64_t{-1}, false},
        FillCase{"UByteHighest", NetcdfType::kUByte, std::uint64_t{255}, true},
        FillCase{"UByteAboveHighest", NetcdfType::kUByte, std::int64_t{256}, false},
        FillCase{"UByteNegative", NetcdfType::kUByte, std::int64_t{-1}, false},
        FillCase{"Int64Lowest", NetcdfType::kInt64, INT64_MIN, true},
        FillCase{"Int64AboveHighest", NetcdfType::kInt64, std::uint64_t{1} << 63, false},
        FillCase{"Int64FromRealTwoTo63", NetcdfType::kInt64, kTwoTo63, false},
        FillCase{"Int64FromRealMinusTwoTo63", NetcdfType::kInt64, -kTwoTo63, true},
        FillCase{"FloatFromNaN", NetcdfType::kFloat, std::nan(""), true},
        FillCase{"FloatFromRoundingReal", NetcdfType::kFloat, 0.1, false},
        FillCase{"FloatFromLargeInteger", NetcdfType::kFloat, std::int64_t{16777217}, false},
        FillCase{"FloatFromExactInteger", NetcdfType::kFloat, std::int64_t{16777216}, true},
        FillCase{"DoubleFromHighestInt64", NetcdfType::kDouble, INT64_MAX, false},
        FillCase{"DoubleFromLowestInt64", NetcdfType::kDouble, INT64_MIN, true},
        FillCase{"DoubleFromTwoTo63", NetcdfType::kDouble, std::uint64_t{1} << 63, true},
        FillCase{"DoubleFromHighestUInt64", NetcdfType::kDouble, UINT64_MAX, false},
        FillCase{"DoubleFromInfinity", NetcdfType::kDouble, -HUGE_VAL, true},
        FillCase{"DoubleTwoTo63", NetcdfType::kDouble, kTwoTo63, true}),
    testing::CaseLabel());

// netCDF-C fetches "scheme://..." paths over the network; a local file whose
// path looks so is still written as a local file.
TEST(NetcdfFileTest, PathThatLooksLikeAnAddressIsALocalFile) {
  const testing::TempDir dir;
  // The double slash counts as one in a local path, so the file lands in a folder named "http:",
  // which has to exist first.
  std::filesystem::create_directory(dir.path() / "http:");
  const std::string path = dir.path().string() + "/http://columns.nc";
  NetcdfFile file(path);
  ASSERT_TRUE(file.defineVariable(variable("v")));
  ASSERT_TRUE(file.close());
  EXPECT_TRUE(testing::exists(dir.file("http:/columns.nc")));
  // The doubled slash becomes one, which takes away the "://", and a relative path gains "./" in
  // front.
  EXPECT_EQ(localNetcdfPath("http://host/x.nc"), "./http:/host/x.nc");
  // An absolute path only has its doubled slash joined; it gets no prefix.
  EXPECT_EQ(localNetcdfPath("/data//x.nc"), "/data/x.nc");
}

}  // namespace
}  // namespace plenvik
