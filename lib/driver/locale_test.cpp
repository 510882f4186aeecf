// Whole conversions under a locale whose decimal separator is a comma. The
// program that calls the module (MATLAB, Octave, an application that embeds
// it) may have set such a locale for its whole process; the column file must
// still hold the numbers that load() reads, and the field table and the
// messages the same text as under the "C" locale. Anything locale-dependent
// in reading or writing numbers (strtod, printf's %f, atof) would show here.
#include <gtest/gtest.h>

#include <clocale>
#include <ostream>
#include <string>

#include "plenvik/convert_raw_file.h"
#include "testing/test_support.h"
#include "values/zero_text.h"

namespace plenvik {
namespace {

using testing::CapturingReporter;
using testing::readFile;
using testing::writeFile;

#if defined(_WIN32)
// The C runtime's name for it; every Windows (and Wine) has it.
constexpr const char* kDecimalCommaLocale = "German_Germany.1252";
#else
// scripts/install-deps.sh generates it (group "build").
constexpr const char* kDecimalCommaLocale = "de_DE.UTF-8";
#endif

// Each test runs with LC_ALL set to the decimal-comma locale, and the locale
// before it is restored afterwards. A missing locale fails the test rather
// than skipping it: skipped, it would pass unnoticed wherever the locale is
// missing, and it is missing on a fresh machine.
class DecimalCommaLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::setlocale(LC_ALL, nullptr);
    const bool installed = std::setlocale(LC_ALL, kDecimalCommaLocale) != nullptr;
    ASSERT_TRUE(installed) << "the locale " << kDecimalCommaLocale
                           << " is not installed; bash scripts/install-deps.sh build generates it";
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",")
        << kDecimalCommaLocale << " has no decimal comma";
  }
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

 private:
  std::string saved_;
};

// What a conversion gave: its status, the files it wrote and its messages.
struct Conversion {
  int status;
  std::string table;
  std::string columns;
  std::string out;
  std::string err;
};

Conversion convert(const std::string& definition, const std::string& raw) {
  testing::TempDir dir;
  const std::string table = dir.file("table.txt");
  const std::string columns = dir.file("columns.txt");
  CapturingReporter streams;
  Conversion result;
  result.status =
      convertRawFile(definition.c_str(), table.c_str(), raw.c_str(), columns.c_str(), {}, streams);
  result.table = readFile(table);
  result.columns = readFile(columns);
  result.out = streams.out();
  result.err = streams.err();
  return result;
}

struct ExampleCase {
  const char* label;
  const char* folder;  // in examples/
};

void PrintTo(const ExampleCase& c, std::ostream* os) { *os << c.label; }

class DecimalCommaExampleTest : public DecimalCommaLocaleTest,
                                public ::testing::WithParamInterface<ExampleCase> {};

// The examples hold fractions, negative and zero values, NaN, a huge double
// and a checksum mismatch; their expected files are the output under "C".
TEST_P(DecimalCommaExampleTest, ConvertsToTheExpectedFiles) {
  const std::string folder = std::string(PLENVIK_EXAMPLES_DIR) + "/" + GetParam().folder + "/";
  const std::string expectedColumns = readFile(folder + "expected-columns.txt");
  ASSERT_FALSE(expectedColumns.empty()) << "no example in " << folder;

  const Conversion result = convert(folder + "instrument.def", folder + "log.raw");

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.columns, expectedColumns);
  EXPECT_EQ(result.table, testing::withPlatformLineEnds(readFile(folder + "expected-table.txt")));
  EXPECT_EQ(result.out, readFile(folder + "expected-stdout.txt"));  // none: ""
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Examples, DecimalCommaExampleTest,
                         ::testing::Values(ExampleCase{"Delimited", "delimited"},
                                           ExampleCase{"Binary", "binary"}),
                         testing::CaseLabel());

// A delimited value is written as it was read, and as "0.0" when it reads as
// zero: a value below one read with the locale's comma would read as zero.
TEST_F(DecimalCommaLocaleTest, DelimitedFractionsBelowOneStayAsRead) {
  testing::TempDir dir;
  const std::string definition = dir.file("instrument.def");
  const std::string raw = dir.file("log.raw");
  writeFile(definition,
            "VLF_INSTRUMENT HDR a 0 AS b NONE\nA x a 0 AS b NONE\nB x a 0 AS b NONE\n"
            "C x a 0 AS b NONE\nD x a 0 AS b NONE\nE x a 0 AS b NONE\nF x a 0 AS b COUNT\n");
  writeFile(raw,
            "HDR,0.5,.25,-0.75,0.000,1e-400,0x0.8p0\r\n"
            "HDR,1.5e-3,-0.0,0.1,+.5e1,0e0,7\r\n");

  const Conversion result = convert(definition, raw);

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.columns,
            "0.5 .25 -0.75 0.0 0.0 0x0.8p0\r\n"
            "1.5e-3 0.0 0.1 +.5e1 0.0 7\r\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

TEST_F(DecimalCommaLocaleTest, ZeroTextReadsAPointAndNoComma) {
  EXPECT_FALSE(isZeroNumberText("0.5"));
  EXPECT_FALSE(isZeroNumberText("-.25"));
  EXPECT_TRUE(isZeroNumberText("0,5"));  // the number ends at the comma
  EXPECT_TRUE(isZeroNumberText("0.0"));
}

}  // namespace
}  // namespace plenvik
