#include "sinks/netcdf_column_sink.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plenvik/description.h"
#include "plenvik/row_block.h"
#include "testing/test_support.h"

#if !defined(_WIN32)
#include <sys/resource.h>

#include <csignal>
#endif

namespace plenvik {
namespace {

// Rows enough for several of the sink's blocks, so that the writer's thread
// writes the first ones and the calling thread the last.
constexpr std::uint64_t kRows = 1'000'000;

double valueOfRow(std::uint64_t row) { return static_cast<double>(row) / 4; }

// Writes `count` rows through a sink at `path`; finish()'s answer.
bool writeRows(const std::string& path, std::uint64_t count = kRows) {
  std::unique_ptr<NetcdfColumnSink> sink = NetcdfColumnSink::create(path.c_str());
  if (!sink) return false;
  // A double column and the frame offsets.
  Description description = testing::oneBinaryColumn("X", ValueClass::kDouble, false);
  sink->begin(description);
  RowBlock rows(description, 4096);
  for (std::uint64_t row = 0; row < count; ++row) {
    const double value = valueOfRow(row);
    const std::uint64_t offset = row * 11;
    std::memcpy(rows.columnData(0) + rows.rows() * sizeof value, &value, sizeof value);
    std::memcpy(rows.columnData(1) + rows.rows() * sizeof offset, &offset, sizeof offset);
    rows.addRow();
    if (rows.full()) {
      sink->rows(rows);
      rows.clear();
    }
  }
  if (rows.rows() > 0) sink->rows(rows);
  description.counts.instrument = InstrumentKind::kBinary;
  description.counts.framesConverted = count;
  return sink->finish(description, true);
}

bool anyPartialFile(const testing::TempDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().find(".partial-") != std::string::npos) return true;
  }
  return false;
}

struct ChunkCase {
  const char* label;
  std::uint64_t rows;
  std::uint64_t chunkRows;
};

class NetcdfColumnSinkChunkTest : public ::testing::TestWithParam<ChunkCase> {};

// The variables come with the first block: a short output's chunks are as
// long as its rows (rounded up, at least the shortest chunk), a long one's
// as long as a full chunk, and either holds its rows.
TEST_P(NetcdfColumnSinkChunkTest, ChunksFollowTheRowsAndHoldThem) {
  const ChunkCase& given = GetParam();
  const testing::TempDir dir;
  const std::string path = dir.file("columns.nc");
  ASSERT_TRUE(writeRows(path, given.rows));
  int id = -1;
  ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &id), NC_NOERR);
  int variable = -1;
  EXPECT_EQ(nc_inq_varid(id, "X", &variable), NC_NOERR);
  int storage = -1;
  std::size_t chunk = 0;
  EXPECT_EQ(nc_inq_var_chunking(id, variable, &storage, &chunk), NC_NOERR);
  EXPECT_EQ(storage, NC_CHUNKED);
  EXPECT_EQ(chunk, given.chunkRows);
  int dimension = -1;
  std::size_t length = 0;
  EXPECT_EQ(nc_inq_dimid(id, NetcdfFile::kFrameDimension, &dimension), NC_NOERR);
  EXPECT_EQ(nc_inq_dimlen(id, dimension, &length), NC_NOERR);
  EXPECT_EQ(length, given.rows);
  std::vector<double> values(given.rows);
  if (given.rows > 0) {
    EXPECT_EQ(nc_get_var_double(id, variable, values.data()), NC_NOERR);
  }
  for (std::uint64_t row = 0; row < given.rows; ++row) {
    ASSERT_EQ(values[row], valueOfRow(row)) << row;
  }
  EXPECT_EQ(nc_close(id), NC_NOERR);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, NetcdfColumnSinkChunkTest,
    ::testing::Values(ChunkCase{"no_rows", 0, NetcdfFile::kMinimumChunkRows},
                      ChunkCase{"three_rows", 3, NetcdfFile::kMinimumChunkRows},
                      ChunkCase{"a_thousand_rows", 1000, 1024},
                      ChunkCase{"several_blocks", kRows, NetcdfFile::kChunkBytes / sizeof(double)}),
    [](const ::testing::TestParamInfo<ChunkCase>& info) { return std::string(info.param.label); });

// A disk that fills as the calling thread writes the last rows and closes
// the file (here a limit on the size of files: the file's end is written
// last, after the writer's blocks): the file fails, the libraries print
// nothing on that thread either, and the earlier file stays as it was.
TEST(NetcdfColumnSinkTest, DiskFullAtTheEndPrintsNothingAndKeepsTheEarlierFile) {
#if defined(_WIN32)
  GTEST_SKIP() << "no limit on the size of files";
#else
  const testing::TempDir dir;
  const std::string whole = dir.file("whole.nc");
  ASSERT_TRUE(writeRows(whole));
  const std::uintmax_t wholeSize = std::filesystem::file_size(whole);

  const std::string path = dir.file("columns.nc");
  testing::writeFile(path, "an earlier file");
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // Far below the last block's chunks (a chunk of doubles is a mebibyte),
  // far above everything written before them.
  rlimit limited = before;
  limited.rlim_cur = static_cast<rlim_t>(wholeSize - (std::uintmax_t{64} << 10));
  void (*const earlierHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  ::testing::internal::CaptureStderr();
  const bool written = writeRows(path);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, earlierHandler);

  EXPECT_FALSE(written);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(testing::readFile(path), "an earlier file");
  EXPECT_FALSE(anyPartialFile(dir));
#endif
}

}  // namespace
}  // namespace plenvik
