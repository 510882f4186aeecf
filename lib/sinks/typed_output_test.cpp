#include "plenvik/typed_output.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "plenvik/convert_raw_file.h"
#include "testing/test_support.h"

namespace plenvik {
namespace {

using testing::CapturingReporter;
using testing::readFile;

std::string example(const std::string& name) {
  return std::string(PLENVIK_EXAMPLES_DIR) + "/" + name;
}

// The modules of this build, where it has them.
#if defined(PLENVIK_MAT_MODULE_PATH)
constexpr const char* kMatModule = PLENVIK_MAT_MODULE_PATH;
#else
constexpr const char* kMatModule = nullptr;
#endif
#if defined(PLENVIK_NETCDF_MODULE_PATH)
constexpr const char* kNetcdfModule = PLENVIK_NETCDF_MODULE_PATH;
#else
constexpr const char* kNetcdfModule = nullptr;
#endif

struct TypedCase {
  std::string label;
  TypedFormat format;
  const char* module;        // nullptr: not in this build
  const char* otherModule;   // the other format's module, nullptr when not built
  std::string_view head;     // how the written file begins
  std::string_view creator;  // the module's export
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.label; }

class TypedOutputTest : public ::testing::TestWithParam<TypedCase> {};

// A caller that names the module gets the typed file that convertRawFile
// writes whole at the output path, from the library alone.
TEST_P(TypedOutputTest, WritesTheFileThroughTheModuleAtAPath) {
  const TypedCase& c = GetParam();
  if (c.module == nullptr) GTEST_SKIP() << "this build has no " << c.label << " output";
  std::string why;
  ConversionOptions options;
  options.createSink = loadTypedOutput(c.format, c.module, why);
  ASSERT_TRUE(options.createSink) << why;
  EXPECT_TRUE(std::string(c.module).ends_with(typedOutputModuleName(c.format)));
  const testing::TempDir dir;
  const std::string output = dir.file("columns");
  CapturingReporter reporter;
  ASSERT_EQ(convertRawFile(example("binary/instrument.def").c_str(), dir.file("table.txt").c_str(),
                           example("binary/log.raw").c_str(), output.c_str(), options, reporter),
            0)
      << reporter.err();
  EXPECT_TRUE(readFile(output).starts_with(c.head));
}

// A module of the other format, a file that is no module and a missing one
// give no creator and say why, naming the path.
TEST_P(TypedOutputTest, RefusesWhatIsNotItsModule) {
  const TypedCase& c = GetParam();
  std::string why;
  if (c.otherModule != nullptr) {
    EXPECT_FALSE(loadTypedOutput(c.format, c.otherModule, why));
    std::string expected = "'";
    expected.append(c.otherModule).append("' has no '").append(c.creator).append("'");
    EXPECT_EQ(why, expected);
  }
  const testing::TempDir dir;
  const std::string notModule = dir.file(std::string(typedOutputModuleName(c.format)));
  testing::writeFile(notModule, "not a module\n");
  for (const std::string& path : {notModule, dir.file("missing.so")}) {
    why.clear();
    EXPECT_FALSE(loadTypedOutput(c.format, path.c_str(), why));
    std::string expected = "cannot load '";
    expected.append(path).append("'");
    EXPECT_TRUE(why.starts_with(expected)) << why;
  }
  why.clear();
  EXPECT_FALSE(loadTypedOutput(c.format, "", why));
  EXPECT_EQ(why, "no module path was given");
  EXPECT_FALSE(loadTypedOutput(c.format, nullptr, why));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TypedOutputTest,
    ::testing::Values(TypedCase{"mat", TypedFormat::kMat, kMatModule, kNetcdfModule,
                                "MATLAB 7.3 MAT-file", "plenvik_create_mat_sink"},
                      TypedCase{"netcdf", TypedFormat::kNetcdf, kNetcdfModule, kMatModule,
                                std::string_view("\x89HDF\r\n\x1a\n", 8),
                                "plenvik_create_netcdf_sink"}),
    testing::CaseLabel());

#if defined(PLENVIK_STUB_MODULE_LACKING)
// A module whose library, as the system holds it, lacks a function that the
// module calls is refused by its load, with the system's reason naming the
// function, however lazily the libraries below are bound; the same module
// beside the whole library loads (only after: the whole library, once
// loaded, would serve the other module too, as both name it alike).
TEST(TypedOutputLoadTest, ModuleWhoseLibraryLacksAFunctionItCallsIsRefusedAtItsLoad) {
  std::string why;
  EXPECT_FALSE(loadTypedOutput(TypedFormat::kMat, PLENVIK_STUB_MODULE_LACKING, why));
  EXPECT_TRUE(why.starts_with(std::string("cannot load '") + PLENVIK_STUB_MODULE_LACKING + "'"))
      << why;
  EXPECT_NE(why.find("plenvik_stub_answer"), std::string::npos) << why;
  why.clear();
  EXPECT_TRUE(loadTypedOutput(TypedFormat::kMat, PLENVIK_STUB_MODULE_WHOLE, why)) << why;
}
#endif

}  // namespace
}  // namespace plenvik
