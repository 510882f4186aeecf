/*
 * Checks the overwrite guard on bytes in memory and on real files. A table of labelled heads, part
 * of them read from the example conversions, goes through the three format checks, first as whole
 * files and then, for plenvik's own formats, cut at many lengths. The remaining tests write files
 * into a temporary directory and ask mayOverwrite and refusalOfPaths about them, including paths
 * given in the wrong order.
 */
#include "overwrite_guard.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace plenvik::cli {
namespace {

std::string example(const char* name) {
  return testing::readFile(std::string(PLENVIK_EXAMPLES_DIR) + "/" + name);
}

// The format a case's bytes must be recognised as; kOther means that all three checks must say no.
enum class Holds { kFieldTable, kColumnText, kMatFile, kOther };

struct HeadCase {
  const char* label;
  std::string bytes;
  Holds holds;
};

// Names a failing case by its label, so that the bytes of a whole log do not flood the test
// output.
void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.label; }

class OverwriteGuardTest : public ::testing::TestWithParam<HeadCase> {};

// Each kind of file is told for what it is, and only for that; the inputs of
// a conversion are none of them.
TEST_P(OverwriteGuardTest, TellsWhatPlenvikWrites) {
  const HeadCase& c = GetParam();
  // All three checks run on each case, so a file that is accepted as its own kind and as a second
  // one fails too.
  EXPECT_EQ(isFieldTableText(c.bytes, true), c.holds == Holds::kFieldTable);
  EXPECT_EQ(isColumnText(c.bytes, true), c.holds == Holds::kColumnText);
  EXPECT_EQ(isMatFile(c.bytes), c.holds == Holds::kMatFile);
}

// The start of plenvik's file, cut anywhere after its first line, is told as
// the whole file is.
class OverwriteGuardStartTest : public OverwriteGuardTest {};

TEST_P(OverwriteGuardStartTest, TellsTheStartOfALongFileAsTheWholeFile) {
  const HeadCase& c = GetParam();
  // The first cut keeps exactly one finished line, the least that wholeLines accepts. The MAT-file
  // case has no line end: npos + 1 wraps to 0, so its cuts start at the empty head, and both text
  // checks must refuse each of them.
  for (std::size_t cut = c.bytes.find('\n') + 1; cut < c.bytes.size(); ++cut) {
    const std::string head = c.bytes.substr(0, cut);
    EXPECT_EQ(isFieldTableText(head, false), c.holds == Holds::kFieldTable) << cut;
    EXPECT_EQ(isColumnText(head, false), c.holds == Holds::kColumnText) << cut;
  }
}

// The table whose text holds a tab has seven tabs instead of six and still passes, because the
// check asks for at least six and then looks at what follows the last one, here NONE.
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
    {"MatFile", "MATLAB 7.3 MAT-file, Platform: x86_64, Created by: libmatio v1.5.23 on ...",
     Holds::kMatFile},
};

// Many of these miss a format by a single rule. The table with the long text has the right tabs
// and kind, but its line is 100 + 5 + 4 bytes of text and 6 tabs, 115, over the limit of 111.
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
    {"TextWithoutLineEnd", "hello", Holds::kOther},
};

INSTANTIATE_TEST_SUITE_P(PlenviksFiles, OverwriteGuardTest, ::testing::ValuesIn(kPlenviksFiles),
                         testing::CaseLabel());
INSTANTIATE_TEST_SUITE_P(OtherFiles, OverwriteGuardTest, ::testing::ValuesIn(kOtherFiles),
                         testing::CaseLabel());
// Only plenvik's files are cut, because another file's start can be valid by itself: "1 2\r\n3 4"
// cut after its first line is a proper column text, although the whole file is not.
INSTANTIATE_TEST_SUITE_P(PlenviksFiles, OverwriteGuardStartTest,
                         ::testing::ValuesIn(kPlenviksFiles), testing::CaseLabel());

TEST(OverwriteGuardFileTest, OverwritesOnlyPlenviksOwnFiles) {
  testing::TempDir dir;
  testing::writeFile(dir.file("empty"), "");
  testing::writeFile(dir.file("table"), example("binary/expected-table.txt"));
  testing::writeFile(dir.file("log"), example("binary/log.raw"));
  // The start of a long column file decides.
  std::string columns;
  while (columns.size() <= kBytesToJudge) columns += example("delimited/expected-columns.txt");
  // The loop has already filled more than kBytesToJudge bytes, so the bad last line lies beyond
  // what mayOverwrite reads and cannot change its answer.
  testing::writeFile(dir.file("columns"), columns + "not numbers\n");
  EXPECT_TRUE(mayOverwrite(dir.file("missing").c_str()));
  EXPECT_TRUE(mayOverwrite(dir.file("empty").c_str()));
  EXPECT_TRUE(mayOverwrite(dir.file("table").c_str()));
  EXPECT_TRUE(mayOverwrite(dir.file("columns").c_str()));
  // A directory is not a regular file, so there is no content to protect here.
  EXPECT_TRUE(mayOverwrite(dir.path().string().c_str()));
  EXPECT_FALSE(mayOverwrite(dir.file("log").c_str()));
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
  // `out` is never created, so OUTPUT passes as a path where nothing is there.
  EXPECT_EQ(refusalOfPaths({def, table, raw, out}), "");
  EXPECT_EQ(refusalOfPaths({def, raw, table, out}), overwriteRefusal("TABLE", raw));
  // Here `def` stands as TABLE while the inputs are `raw` and `table`, so it is no input of this
  // call and its content is judged.
  EXPECT_EQ(refusalOfPaths({raw, def, table, out}), overwriteRefusal("TABLE", def));
  EXPECT_EQ(refusalOfPaths({def, table, raw, raw}), "");  // OUTPUT is RAW itself
  EXPECT_EQ(refusalOfPaths({def, def, raw, out}), "");    // TABLE is DEFINITION itself
  // RAW is now the missing `out`, so `raw` as OUTPUT matches neither input and is refused for its
  // content.
  EXPECT_EQ(refusalOfPaths({def, table, out, raw}), overwriteRefusal("OUTPUT", raw));
  // A second file with the same bytes as the log: being an input depends on the file's identity,
  // not on equal content, so this one is refused.
  testing::writeFile(dir.file("other.raw"), example("binary/log.raw"));
  EXPECT_EQ(refusalOfPaths({def, table, raw, dir.file("other.raw")}),
            overwriteRefusal("OUTPUT", dir.file("other.raw")));
  EXPECT_NE(overwriteRefusal("OUTPUT", "x").find("DEFINITION TABLE RAW OUTPUT"), std::string::npos);
}

}  // namespace
}  // namespace plenvik::cli
