/*
 * Checks what counts as a completely converted netCDF file, using a strict reader,
 * hasNetcdfCompleteMark, kept here in the test. writeNetcdf makes a small valid file, closes it
 * and reopens it through netCDF-C, so that a callback can add the attribute in whatever form a
 * case needs. One test varies the form of the mark; the other feeds in paths that hold no usable
 * netCDF file and expects silence on standard error.
 */
#include "sinks/netcdf_mark.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "sinks/netcdf_file.h"
#include "testing/test_support.h"

namespace plenvik {
namespace {

// Text and real types fall to the default. The check is needed because netCDF-C converts on
// reading: a real 1.0 would arrive as the integer 1.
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
  // The order matters: nc_inq_att fills in type and length, and the length must be known to be 1
  // before the value is read, since nc_get_att_longlong writes every element and `value` has room
  // for one.
  const bool marked =
      nc_inq_att(id, NC_GLOBAL, kNetcdfCompleteAttribute, &type, &length) == NC_NOERR &&
      length == 1 && isIntegerType(type) &&
      nc_get_att_longlong(id, NC_GLOBAL, kNetcdfCompleteAttribute, &value) == NC_NOERR &&
      value == 1;
  // Reached whether or not the mark was found, so the id is closed on both ways out.
  nc_close(id);
  return marked;
}

// A netCDF file with one variable, then `mark` run on it as another writer
// of netCDF would (the id of the file, open in define mode).
template <typename Mark>
void writeNetcdf(const std::string& path, Mark mark) {
  {
    NetcdfFile file(path);
    NetcdfVariableDefinition definition;
    definition.name = "v";
    definition.type = NetcdfType::kShort;
    const auto column = file.defineVariable(definition);
    ASSERT_TRUE(column);
    const std::int16_t values[] = {1, 2, 3};
    ASSERT_TRUE(file.writeRows(*column, 0, 3, values));
    ASSERT_TRUE(file.close());
  }
  int id = -1;
  ASSERT_EQ(nc_open(localNetcdfPath(path).c_str(), NC_WRITE, &id), NC_NOERR);
  ASSERT_EQ(nc_redef(id), NC_NOERR);
  mark(id);
  ASSERT_EQ(nc_close(id), NC_NOERR);
}

TEST(NetcdfMarkTest, OnlyAMarkedNetcdfFileIsPlenviks) {
  const testing::TempDir dir;
  const auto integers = [](int id, std::initializer_list<long long> marks) {
    EXPECT_EQ(nc_put_att_longlong(id, NC_GLOBAL, kNetcdfCompleteAttribute, NC_INT64, marks.size(),
                                  marks.begin()),
              NC_NOERR);
  };
  const std::string marked = dir.file("marked.nc");
  writeNetcdf(marked, [&](int id) { integers(id, {1}); });
  EXPECT_TRUE(hasNetcdfCompleteMark(marked.c_str()));

  struct Unmarked {
    const char* label;
    std::function<void(int)> mark;
  };
  for (const Unmarked& other : {
           // Each case leaves the file valid and spoils only the mark: absent, wrong value, wrong
           // type or wrong count.
           Unmarked{"no mark", [](int) {}},
           Unmarked{"mark 0", [&](int id) { integers(id, {0}); }},
           Unmarked{"mark as text",
                    [](int id) {
                      EXPECT_EQ(nc_put_att_text(id, NC_GLOBAL, kNetcdfCompleteAttribute, 1, "1"),
                                NC_NOERR);
                    }},
           Unmarked{"mark as a real",
                    [](int id) {
                      // The value would pass once converted, so only the type check can refuse it.
                      const double one = 1.0;
                      EXPECT_EQ(nc_put_att_double(id, NC_GLOBAL, kNetcdfCompleteAttribute,
                                                  NC_DOUBLE, 1, &one),
                                NC_NOERR);
                    }},
           Unmarked{"two marks",
                    [&](int id) {
                      // Both values are right and of the right type; the length of 2 alone
                      // disqualifies them.
                      integers(id, {1, 1});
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
  // Asking about a file must leave its content as it was.
  EXPECT_EQ(testing::readFile(text), "Notes of the dive\n");
}

}  // namespace
}  // namespace plenvik
