// The MAT-file module loaded into a program that uses an HDF5 of its own, as
// Octave, MATLAB or a C++ caller do: the module, linked with matio and HDF5
// from their archives, keeps its HDF5 to itself: the host's error handler and
// its open files stay as the host set them, and the host reads the MAT-file
// with its own library.
#include <gtest/gtest.h>
#include <hdf5.h>

#include <array>
#include <string>

#include "plenvik/convert_raw_file.h"
#include "plenvik/typed_output.h"
#include "testing/test_support.h"

namespace plenvik {
namespace {

using testing::CapturingReporter;

std::string example(const std::string& name) {
  return std::string(PLENVIK_EXAMPLES_DIR) + "/" + name;
}

herr_t countError(hid_t, void* count) {
  ++*static_cast<int*>(count);
  return 0;
}

TEST(Hdf5HostTest, ModuleLeavesTheHostsHdf5AsTheHostSetIt) {
  int hostErrors = 0;
  ASSERT_GE(H5Eset_auto2(H5E_DEFAULT, countError, &hostErrors), 0);
  const testing::TempDir dir;
  const std::string hostPath = dir.file("host.h5");
  const hid_t hostFile = H5Fcreate(hostPath.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  ASSERT_GE(hostFile, 0);

  std::string why;
  ConversionOptions options;
  options.createSink = loadTypedOutput(TypedFormat::kMat, PLENVIK_MAT_MODULE_PATH, why);
  ASSERT_TRUE(options.createSink) << why;
  const std::string matPath = dir.file("columns.mat");
  CapturingReporter reporter;
  ASSERT_EQ(convertRawFile(example("binary/instrument.def").c_str(), dir.file("table.txt").c_str(),
                           example("binary/log.raw").c_str(), matPath.c_str(), options, reporter),
            0)
      << reporter.err();

  // The module quiets its own HDF5's printing, not the host's.
  H5E_auto2_t handler = nullptr;
  void* handlerData = nullptr;
  ASSERT_GE(H5Eget_auto2(H5E_DEFAULT, &handler, &handlerData), 0);
  EXPECT_EQ(handler, &countError);
  EXPECT_EQ(handlerData, &hostErrors);
  // The host's library holds the host's file alone, and it still takes writes.
  EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE), 1);
  const hsize_t one = 1;
  const hid_t space = H5Screate_simple(1, &one, nullptr);
  const hid_t dataset =
      H5Dcreate2(hostFile, "kept", H5T_NATIVE_INT, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  EXPECT_GE(dataset, 0);
  const int value = 7;
  EXPECT_GE(H5Dwrite(dataset, H5T_NATIVE_INT, H5S_ALL, H5S_ALL, H5P_DEFAULT, &value), 0);
  EXPECT_GE(H5Dclose(dataset), 0);
  EXPECT_GE(H5Sclose(space), 0);
  EXPECT_GE(H5Fclose(hostFile), 0);

  // The host's HDF5 reads what the module's wrote.
  const hid_t mat = H5Fopen(matPath.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  ASSERT_GE(mat, 0);
  const hid_t depth = H5Dopen2(mat, "DEPTH", H5P_DEFAULT);
  ASSERT_GE(depth, 0);
  std::array<double, 4> values{};
  const hid_t depthSpace = H5Dget_space(depth);
  EXPECT_EQ(H5Sget_simple_extent_npoints(depthSpace), 4);
  EXPECT_GE(H5Dread(depth, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), 0);
  EXPECT_EQ(values, (std::array<double, 4>{1000, 1250, 65535, 42}));
  H5Sclose(depthSpace);
  H5Dclose(depth);
  EXPECT_GE(H5Fclose(mat), 0);
  EXPECT_EQ(hostErrors, 0);
}

}  // namespace
}  // namespace plenvik
