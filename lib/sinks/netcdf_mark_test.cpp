#include "sinks/netcdf_mark.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <string>

#include "sinks/netcdf_file.h"
#include "testing/test_support.h"

namespace plenvik {
namespace {

bool isIntegerType(nc_type type) {
  switch (type) {
    case NC_BYTE:
    case NC_UBYTE:
    case NC_SHORT:
    case NC_USHORT:
    case NC_INT:
    case NC_UINT:
    case NC_INT64:
    case NC_UINT64:
      return true;
    default:
      return false;
  }
}

// Whether the file at `path` is a netCDF file that carries the mark, as a
// reader that trusts it would tell: false for anything else, and for a file
// that cannot be opened.
bool hasNetcdfCompleteMark(const char* path) {
  int id = -1;
  if (nc_open(localNetcdfPath(path).c_str(), NC_NOWRITE, &id) != NC_NOERR) return false;
  nc_type type = NC_NAT;
  std::size_t length = 0;
  long long value = 0;
  const bool marked =
      nc_inq_att(id, NC_GLOBAL, kNetcdfCompleteAttribute, &type, &length) == NC_NOERR &&
      length == 1 && isIntegerType(type) &&
      nc_get_att_longlong(id, NC_GLOBAL, kNetcdfCompleteAttribute, &value) == NC_NOERR &&
      value == 1;
  nc_close(id);
  return marked;
}

// A netCDF file with one variable and, when `mark` is set, the mark put by
// `mark`.
template <typename Mark>
void writeNetcdf(const std::string& path, Mark mark) {
  NetcdfFile file(path);
  NetcdfVariableDefinition definition;
  definition.name = "v";
  definition.type = NetcdfType::kShort;
  const auto column = file.defineVariable(definition);
  ASSERT_TRUE(column) << file.error();
  const std::int16_t values[] = {1, 2, 3};
  ASSERT_TRUE(file.writeRows(*column, 0, 3, values)) << file.error();
  mark(file);
  ASSERT_TRUE(file.close()) << file.error();
}

TEST(NetcdfMarkTest, OnlyAMarkedNetcdfFileIsPlenviks) {
  const testing::TempDir dir;
  const std::string marked = dir.file("marked.nc");
  writeNetcdf(marked, [](NetcdfFile& file) {
    EXPECT_TRUE(file.putGlobalInteger(kNetcdfCompleteAttribute, 1));
  });
  EXPECT_TRUE(hasNetcdfCompleteMark(marked.c_str()));

  struct Unmarked {
    const char* label;
    void (*mark)(NetcdfFile&);
  };
  for (const Unmarked& other : {
           Unmarked{"no mark", [](NetcdfFile&) {}},
           Unmarked{"mark 0",
                    [](NetcdfFile& file) { file.putGlobalInteger(kNetcdfCompleteAttribute, 0); }},
           Unmarked{"mark as text",
                    [](NetcdfFile& file) { file.putGlobalText(kNetcdfCompleteAttribute, "1"); }},
           Unmarked{"mark as a real",
                    [](NetcdfFile& file) { file.putGlobalReal(kNetcdfCompleteAttribute, 1.0); }},
           Unmarked{"two marks",
                    [](NetcdfFile& file) {
                      const std::int64_t marks[] = {1, 1};
                      file.putGlobalIntegers(kNetcdfCompleteAttribute, marks);
                    }},
       }) {
    const std::string path = dir.file("unmarked.nc");
    writeNetcdf(path, other.mark);
    EXPECT_FALSE(hasNetcdfCompleteMark(path.c_str())) << other.label;
  }
}

TEST(NetcdfMarkTest, AnythingElseIsNot) {
  const testing::TempDir dir;
  ::testing::internal::CaptureStderr();
  const std::string text = dir.file("notes.txt");
  testing::writeFile(text, "Notes of the dive\n");
  EXPECT_FALSE(hasNetcdfCompleteMark(text.c_str()));
  // The first bytes of an HDF5 file, and nothing after them.
  const std::string cut = dir.file("cut.nc");
  testing::writeFile(cut, std::string("\x89HDF\r\n\x1a\n", 8));
  EXPECT_FALSE(hasNetcdfCompleteMark(cut.c_str()));
  const std::string empty = dir.file("empty.nc");
  testing::writeFile(empty, "");
  EXPECT_FALSE(hasNetcdfCompleteMark(empty.c_str()));
  EXPECT_FALSE(hasNetcdfCompleteMark(dir.file("missing.nc").c_str()));
  EXPECT_FALSE(hasNetcdfCompleteMark(dir.path().string().c_str()));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::readFile(text), "Notes of the dive\n");
}

}  // namespace
}  // namespace plenvik
