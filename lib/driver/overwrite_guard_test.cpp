#include "plenvik/overwrite_guard.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "plenvik/platform.h"
#include "sinks/typed_file_marks.h"
#include "testing/test_support.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace plenvik {
namespace {

std::string example(const char* name) {
  return testing::readFile(std::string(PLENVIK_EXAMPLES_DIR) + "/" + name);
}

enum class Holds { kFieldTable, kColumnText, kMatFile, kNetcdfFile, kOther };

// Bytes that begin as an HDF5 file does.
std::string hdf5Data() { return std::string("\x89HDF\r\n\x1a\n\x02\x08\x08", 11) + "data"; }

// The start of an HDF5 file behind a user block that begins with `text`.
std::string behindUserBlock(std::string_view text) {
  std::string bytes(text);
  bytes.resize(kUserBlockSize, '\0');
  return bytes + std::string("\x89HDF\r\n\x1a\n\x02\x08\x08", 11);
}

struct HeadCase {
  const char* label;
  std::string bytes;
  Holds holds;
};

void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.label; }

class OverwriteGuardTest : public ::testing::TestWithParam<HeadCase> {};

// Each kind of file is told for what it is, and only for that; the inputs of
// a conversion are none of them.
TEST_P(OverwriteGuardTest, TellsWhatPlenvikWrites) {
  const HeadCase& c = GetParam();
  EXPECT_EQ(isFieldTableText(c.bytes, true), c.holds == Holds::kFieldTable);
  EXPECT_EQ(isColumnText(c.bytes, true), c.holds == Holds::kColumnText);
  EXPECT_EQ(isMatFileOfPlenvik(c.bytes), c.holds == Holds::kMatFile);
  EXPECT_EQ(isNetcdfFileOfPlenvik(c.bytes, c.bytes, c.bytes.size()), c.holds == Holds::kNetcdfFile);
}

// The start of plenvik's file, cut anywhere after its first line, is told as
// the whole file is.
class OverwriteGuardStartTest : public OverwriteGuardTest {};

TEST_P(OverwriteGuardStartTest, TellsTheStartOfALongFileAsTheWholeFile) {
  const HeadCase& c = GetParam();
  if (c.holds != Holds::kFieldTable && c.holds != Holds::kColumnText) return;
  const std::size_t first = c.holds == Holds::kFieldTable ? c.bytes.find('\n') + 1 : 1;
  const std::size_t step = c.bytes.size() > kBytesToJudge ? 4093 : 1;
  for (std::size_t cut = first; cut < c.bytes.size(); cut += step) {
    const std::string head = c.bytes.substr(0, cut);
    EXPECT_EQ(isFieldTableText(head, false), c.holds == Holds::kFieldTable) << cut;
    EXPECT_EQ(isColumnText(head, false), c.holds == Holds::kColumnText) << cut;
  }
}

const HeadCase kPlenviksFiles[] = {
    {"BinaryExampleTable", example("binary/expected-table.txt"), Holds::kFieldTable},
    {"DelimitedExampleTable", example("delimited/expected-table.txt"), Holds::kFieldTable},
    {"TableWithWindowsLineEnds", "A\tB\tC\tD\tE\tF\tCOUNT\r\nG\t\t\t\t\t\tOPTIC2\r\n",
     Holds::kFieldTable},
    {"TableTokenHoldingATab", "A\tB\tC\tD\tE\tF\tx\tNONE\n", Holds::kFieldTable},
    {"BinaryExampleColumns", example("binary/expected-columns.txt"), Holds::kColumnText},
    {"DelimitedExampleColumns", example("delimited/expected-columns.txt"), Holds::kColumnText},
    // Delimited values go out as text after their number.
    {"ColumnsOfTextAfterNumbers", "7x -inf NaN .5e3 +0x1p-3 12:30\r\n\r\n", Holds::kColumnText},
    {"MatFileOfPlenviks", behindUserBlock(kMatFileHeaderText), Holds::kMatFile},
    {"NetcdfFileOfPlenviks", hdf5Data() + netcdfTrailer(hdf5Data().size()), Holds::kNetcdfFile},
    // A line longer than the start that is read of a file.
    {"ColumnsOfOneLongLine",
     [] {
       std::string line;
       while (line.size() <= 3 * kBytesToJudge) line += "-12.5 inf 3 ";
       return line + "\r\n";
     }(),
     Holds::kColumnText},
};

const HeadCase kOtherFiles[] = {
    {"BinaryExampleLog", example("binary/log.raw"), Holds::kOther},
    {"DelimitedExampleLog", example("delimited/log.raw"), Holds::kOther},
    {"BinaryExampleDefinition", example("binary/instrument.def"), Holds::kOther},
    {"DelimitedExampleDefinition", example("delimited/instrument.def"), Holds::kOther},
    {"DefinitionWithWindowsLineEnds", "INSTRUMENT SYNC01 - 6 AS - NONE\r\n", Holds::kOther},
    {"DelimitedFramesOfNumbers", "1,2,3\r\n4,5,6\r\n", Holds::kOther},
    {"ColumnsWithoutLastLineEnd", "1 2\r\n3 4", Holds::kOther},
    {"ColumnsWithLineFeedsOnly", "1 2\n3 4\n", Holds::kOther},
    {"ColumnsWithTwoBlanks", "1  2\r\n", Holds::kOther},
    {"ColumnsWithTab", "1\t2\r\n", Holds::kOther},
    {"TableWithSixTextsOnly", "A\tB\tC\tD\tE\tNONE\n", Holds::kOther},
    {"TableWithAnUnknownKind", "A\tB\tC\tD\tE\tF\tSOME\n", Holds::kOther},
    {"TableWithALongText", std::string(100, 'x') + "\tB\tC\tD\tE\tF\tNONE\n", Holds::kOther},
    {"MatFileOfAnotherVersion", "MATLAB 5.0 MAT-file, Platform: GLNXA64", Holds::kOther},
    // A user's own MAT-file 7.3, and a netCDF-4 file that another program
    // saved (a copy of plenvik's keeps its attributes, not its user block).
    {"MatFileOfMatio",
     behindUserBlock("MATLAB 7.3 MAT-file, Platform: x86_64, Created by: libmatio v1.5.23"),
     Holds::kOther},
    {"MatFileOfMatlab",
     behindUserBlock("MATLAB 7.3 MAT-file, Platform: GLNXA64, Created on: Mon Dec 14 17:51:25 "
                     "2026 HDF5 schema 1.00 ."),
     Holds::kOther},
    {"NetcdfFileWithoutTrailer", hdf5Data() + "plenvik_complete", Holds::kOther},
    // A trailer that names another size: bytes added or taken away.
    {"NetcdfTrailerOfAnotherSize", hdf5Data() + "x" + netcdfTrailer(hdf5Data().size()),
     Holds::kOther},
    {"TrailerWithoutHdf5Data", "just text" + netcdfTrailer(9), Holds::kOther},
    {"TextWithoutLineEnd", "hello", Holds::kOther},
};

INSTANTIATE_TEST_SUITE_P(PlenviksFiles, OverwriteGuardTest, ::testing::ValuesIn(kPlenviksFiles),
                         testing::CaseLabel());
INSTANTIATE_TEST_SUITE_P(OtherFiles, OverwriteGuardTest, ::testing::ValuesIn(kOtherFiles),
                         testing::CaseLabel());
INSTANTIATE_TEST_SUITE_P(PlenviksFiles, OverwriteGuardStartTest,
                         ::testing::ValuesIn(kPlenviksFiles), testing::CaseLabel());

TEST(OverwriteGuardFileTest, OverwritesOnlyPlenviksOwnFilesOfTheSlot) {
  testing::TempDir dir;
  testing::writeFile(dir.file("empty"), "");
  testing::writeFile(dir.file("table"), example("binary/expected-table.txt"));
  testing::writeFile(dir.file("log"), example("binary/log.raw"));
  testing::writeFile(dir.file("numbers"), example("binary/expected-columns.txt"));
  testing::writeFile(dir.file("mat"), behindUserBlock(kMatFileHeaderText));
  // A netCDF file longer than what is read of its start and its end, and the
  // same file changed in place by another program, which writes over the
  // trailer.
  const std::string netcdf = hdf5Data() + std::string(3 * kBytesToJudge, '\0');
  testing::writeFile(dir.file("netcdf"), netcdf + netcdfTrailer(netcdf.size()));
  testing::writeFile(dir.file("netcdf-changed"),
                     netcdf + netcdfTrailer(netcdf.size()) + std::string(100, '\0'));
  // A long column file: its start and its end decide.
  std::string columns;
  while (columns.size() <= 2 * kBytesToJudge) columns += example("delimited/expected-columns.txt");
  testing::writeFile(dir.file("columns"), columns);
  testing::writeFile(dir.file("columns-then-text"), columns + "not numbers\n");
  for (const char* name : {"missing", "empty", "table"}) {
    EXPECT_TRUE(mayOverwrite(dir.file(name).c_str(), OutputSlot::kTable)) << name;
  }
  for (const char* name : {"log", "numbers", "mat", "netcdf", "columns"}) {
    EXPECT_FALSE(mayOverwrite(dir.file(name).c_str(), OutputSlot::kTable)) << name;
  }
  for (const char* name : {"missing", "empty", "numbers", "mat", "netcdf", "columns"}) {
    EXPECT_TRUE(mayOverwrite(dir.file(name).c_str(), OutputSlot::kOutput)) << name;
  }
  for (const char* name : {"log", "table", "columns-then-text", "netcdf-changed"}) {
    EXPECT_FALSE(mayOverwrite(dir.file(name).c_str(), OutputSlot::kOutput)) << name;
  }
  EXPECT_TRUE(mayOverwrite(dir.path().string().c_str(), OutputSlot::kOutput));
}

// The swapped orders: a raw log or a definition where TABLE or OUTPUT goes is
// refused, naming the argument; a path that leads to an input is left to the
// conversion to refuse.
TEST(OverwriteGuardFileTest, RefusesSwappedPathsNamingTheArgument) {
  testing::TempDir dir;
  const std::string def = dir.file("instrument.def");
  const std::string raw = dir.file("log.raw");
  const std::string table = dir.file("table.txt");
  testing::writeFile(def, example("binary/instrument.def"));
  testing::writeFile(raw, example("binary/log.raw"));
  testing::writeFile(table, example("binary/expected-table.txt"));
  const std::string out = dir.file("columns.txt");
  const auto refusal = [&](const std::string& d, const std::string& t, const std::string& r,
                           const std::string& o) {
    const auto found = refusalOfOutputs(d.c_str(), t.c_str(), r.c_str(), o.c_str());
    return found ? refusalMessage(*found, "--force") : std::string();
  };
  const auto notPlenviks = [](OutputSlot slot, const std::string& path) {
    return refusalMessage({slot, OutputRefusal::Reason::kNotPlenviks, path}, "--force");
  };
  EXPECT_EQ(refusal(def, table, raw, out), "");
  EXPECT_EQ(refusal(def, raw, table, out), notPlenviks(OutputSlot::kTable, raw));
  EXPECT_EQ(refusal(raw, def, table, out), notPlenviks(OutputSlot::kTable, def));
  EXPECT_EQ(refusal(def, table, raw, raw), "");  // OUTPUT is RAW itself
  EXPECT_EQ(refusal(def, def, raw, out), "");    // TABLE is DEFINITION itself
  EXPECT_EQ(refusal(def, table, out, raw), notPlenviks(OutputSlot::kOutput, raw));
  // An earlier table given as OUTPUT: a field table is no column file.
  EXPECT_EQ(refusal(def, out, raw, table), notPlenviks(OutputSlot::kOutput, table));
  testing::writeFile(dir.file("other.raw"), example("binary/log.raw"));
  EXPECT_EQ(refusal(def, table, raw, dir.file("other.raw")),
            notPlenviks(OutputSlot::kOutput, dir.file("other.raw")));
  EXPECT_EQ(notPlenviks(OutputSlot::kTable, "t"),
            "plenvik: Error: TABLE 't' holds no field table, and is left as it is. The paths go "
            "DEFINITION TABLE RAW OUTPUT; --force overwrites it.\n");
  EXPECT_EQ(
      refusalMessage({OutputSlot::kOutput, OutputRefusal::Reason::kBlockDevice, "/dev/sdz"}, ""),
      "plenvik: Error: OUTPUT '/dev/sdz' is a block device, and is left as it is. The paths "
      "go DEFINITION TABLE RAW OUTPUT.\n");
}

#if !defined(_WIN32)
// A block device is written only when asked: its bytes may be a disk's.
TEST(OverwriteGuardFileTest, RefusesABlockDevice) {
  testing::TempDir dir;
  const std::string device = dir.file("disk");
  if (mknod(device.c_str(), S_IFBLK | 0600, makedev(7, 200)) != 0) {
    GTEST_SKIP() << "cannot make a block device node here (not root?)";
  }
  EXPECT_FALSE(mayOverwrite(device.c_str(), OutputSlot::kTable));
  EXPECT_FALSE(mayOverwrite(device.c_str(), OutputSlot::kOutput));
  EXPECT_TRUE(mayOverwrite("/dev/null", OutputSlot::kOutput));
}
#endif

}  // namespace
}  // namespace plenvik
