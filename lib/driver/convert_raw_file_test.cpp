#include "plenvik/convert_raw_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "plenvik/column_store.h"
#include "plenvik/file_handle.h"
#include "testing/test_support.h"

namespace plenvik {
namespace {

using namespace std::string_literals;
using testing::CapturingReporter;
using testing::exists;
using testing::readFile;
using testing::writeFile;

const std::string kDelimitedDefinition =
    "# test instrument\r\nVLF_INSTRUMENT HDR a 0 AS b NONE\r\nT x a 0 AS b NONE\r\n"
    "P x a 0 AS b COUNT\r\n";
// What the table file holds for kDelimitedDefinition: the comment line is gone, tabs stand between
// the tokens, and the line ends are the platform's, whatever the definition used.
const std::string kDelimitedTable =
#if defined(_WIN32)
    "VLF_"
    "INSTRUMENT\tHDR\ta\t0\tAS\tb\tNONE\r\nT\tx\ta\t0\tAS\tb\tNONE\r\nP\tx\ta\t0\tAS\tb\tCOUNT\r\n";
#else
    "VLF_INSTRUMENT\tHDR\ta\t0\tAS\tb\tNONE\nT\tx\ta\t0\tAS\tb\tNONE\nP\tx\ta\t0\tAS\tb\tCOUNT\n";
#endif
const std::string kDelimitedRaw = "HDR,1.5,0\r\nHDR,2,3\r\n";
// The second value of the first frame, 0, is written as 0.0, while the 3 of the second frame stays
// as it is. The lines end in CR LF on every platform, unlike those of the table.
const std::string kDelimitedOutput = "1.5 0.0\r\n2 3\r\n";

// A working directory with the three inputs of a delimited conversion.
class DriverTest : public ::testing::Test {
 protected:
  // Only the inputs are created. Table and output do not exist yet, so a test can use exists() to
  // tell whether the conversion made them.
  void SetUp() override {
    writeFile(definition, kDelimitedDefinition);
    writeFile(raw, kDelimitedRaw);
  }
  int run() { return run(definition, table, raw, output); }
  // Passes no stats, so convertRawFile counts into a local object of its own; tests that look at
  // the counts call it directly.
  int run(const std::string& d, const std::string& t, const std::string& r, const std::string& o) {
    return convertRawFile(d.c_str(), t.c_str(), r.c_str(), o.c_str(), {}, streams);
  }
  void expectInputsUnchanged() {
    EXPECT_EQ(readFile(definition), kDelimitedDefinition);
    EXPECT_EQ(readFile(raw), kDelimitedRaw);
  }

  // Must stay the first member: the initializers of the paths below call dir.file(), and members
  // are initialized in the order of their declaration.
  testing::TempDir dir;
  std::string definition = dir.file("instrument.def");
  std::string table = dir.file("table.txt");
  std::string raw = dir.file("log.raw");
  std::string output = dir.file("columns.txt");
  CapturingReporter streams;
};

TEST_F(DriverTest, ConvertsDelimitedLog) {
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(readFile(table), kDelimitedTable);
  EXPECT_EQ(readFile(output), kDelimitedOutput);
  EXPECT_EQ(streams.err(), "");
  expectInputsUnchanged();
}

TEST_F(DriverTest, ConvertsBinaryLog) {
  writeFile(definition,
            "INSTRUMENT SYNC01 a 6 AS b NONE\nS x a 2 BU b NONE\nT x a 4 BF b NONE\n"
            "CHECK SUM a 1 BU b NONE\n");
  // Each frame is the header, 03 E8 (1000, high byte first), C1 48 00 00 (the float -12.5) and a
  // checksum that brings the byte sum to a multiple of 256: the bytes before it add up to 0x392,
  // and 0x392 + 0x6E = 0x400. The second frame carries 9C instead. The s suffix keeps the zero
  // bytes, at which a plain literal would end.
  writeFile(raw, "SYNC01\x03\xE8\xC1\x48\x00\x00\x6ESYNC01\x03\xE8\xC1\x48\x00\x00\x9C!"s);
  EXPECT_EQ(run(), 0);
  // The frame with the wrong checksum still gives its row and leaves the status at 0; the mismatch
  // is only told, on out() and not err(), with the computed 6e before the 9c that was read.
  EXPECT_EQ(readFile(output), "1000 -12.500000 \r\n1000 -12.500000 \r\n");
  EXPECT_EQ(streams.out(), "Error: Checksum mismatch 6e 9c\n");
  EXPECT_EQ(readFile(raw),
            "SYNC01\x03\xE8\xC1\x48\x00\x00\x6ESYNC01\x03\xE8\xC1\x48\x00\x00\x9C!"s);
}

// A name or unit longer than 15 characters is cut and reported; the fields
// after it keep their bytes.
TEST_F(DriverTest, LongTokenKeepsTheBinaryLayout) {
  writeFile(definition,
            "INSTRUMENT SYNC01 a 6 AS b NONE\nSPEED_OVER_GROUND x a 2 BU b NONE\n"
            "T degrees_celsius_air a 4 BF b NONE\nCHECK SUM a 1 BU b NONE\n");
  writeFile(raw, "SYNC01\x03\xE8\xC1\x48\x00\x00\x6E!"s);  // a frame needs a byte after it
  EXPECT_EQ(run(), 0);
  // The same row as an uncut definition gives: the 2 bytes of the first field and the 4 of the
  // second are still taken from their places, so cutting a name or unit does not shift the size
  // that follows it.
  EXPECT_EQ(readFile(output), "1000 -12.500000 \r\n");
  EXPECT_EQ(streams.err(),
            "plenvik: Error: Token longer than 15 characters in definition line 2.\n"
            "plenvik: Error: Token longer than 15 characters in definition line 3.\n");
}

TEST_F(DriverTest, MissingDefinitionCreatesNothing) {
  const std::string missing = dir.file("missing.def");
  EXPECT_EQ(run(missing, table, raw, output), 1);
  EXPECT_EQ(streams.err(), "plenvik: Error: Cannot open '" + missing + "' for reading.\n");
  EXPECT_FALSE(exists(table));
  EXPECT_FALSE(exists(output));
}

// The raw log is opened after the definition has been opened and checked for warnings, but before
// the sink, so this failure too comes before an output exists.
TEST_F(DriverTest, MissingRawLogCreatesNothing) {
  const std::string missing = dir.file("missing.raw");
  EXPECT_EQ(run(definition, table, missing, output), 1);
  EXPECT_EQ(streams.err(), "plenvik: Error: Cannot open '" + missing + "' for reading.\n");
  EXPECT_FALSE(exists(table));
  EXPECT_FALSE(exists(output));
}

// The sink is opened before the table is written, which is why a failure here leaves no table.
// With the two steps swapped, a failed run would already have replaced an earlier table.
TEST_F(DriverTest, UnwritableOutputWritesNoTable) {
  const std::string unwritable = dir.file("no/such/dir/out.txt");
  EXPECT_EQ(run(definition, table, raw, unwritable), 1);
  EXPECT_EQ(streams.err(), "plenvik: Error: Cannot open '" + unwritable + "' for writing.\n");
  EXPECT_FALSE(exists(table));
}

struct InstrumentCase {
  const char* label;
  std::string definition;
  std::string table;  // without platform line ends: one "\n" per record
  int status;
  bool instrumentMessage;
  // All that err() should hold when instrumentMessage is false; empty when nothing should be
  // reported.
  std::string layoutMessage = "";
};

// GoogleTest finds this overload through the namespace of its argument and prints the label for a
// failed case, not the bytes of the struct.
void PrintTo(const InstrumentCase& c, std::ostream* os) { *os << c.label; }

class InstrumentSelectionTest : public DriverTest,
                                public ::testing::WithParamInterface<InstrumentCase> {};

TEST_P(InstrumentSelectionTest, FirstRecordSelectsTheConverter) {
  const InstrumentCase& c = GetParam();
  // Replaces the definition from SetUp. The two earlier files are there so that an output left
  // alone can be told from one that was emptied or rewritten.
  writeFile(definition, c.definition);
  writeFile(table, "earlier table");
  writeFile(output, "earlier output");
  EXPECT_EQ(run(), c.status);
  EXPECT_EQ(streams.err(),
            c.instrumentMessage
                ? "plenvik: Error: Unknown Instrument specified in " + definition + ".\n"
                : c.layoutMessage);
  // A definition that cannot be converted is found so before an output is
  // touched: the earlier ones stay as they were.
  if (c.status != 0) {
    EXPECT_EQ(readFile(table), "earlier table");
    EXPECT_EQ(readFile(output), "earlier output");
  } else {
    EXPECT_EQ(readFile(table), testing::withPlatformLineEnds(c.table));
  }
}

// Only the name of the first record counts, and it must match whole and in case: INSTRUMENTS and
// vlf_instrument are unknown, and an INSTRUMENT in the second record does not help.
// BinaryLayoutRejected has a known name but fails in prepareBinaryLayout, so the layout's message
// appears and the one about an unknown instrument does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstrumentSelectionTest,
    ::testing::Values(
        InstrumentCase{"Empty", "", "", 1, true},
        InstrumentCase{"OnlyComments", "# a b c d e f NONE\n\n", "", 1, true},
        InstrumentCase{"LowerCase", "vlf_instrument HDR a 0 AS b NONE\n",
                       "vlf_instrument\tHDR\ta\t0\tAS\tb\tNONE\n", 1, true},
        InstrumentCase{"Prefix", "INSTRUMENTS HDR a 0 AS b NONE\n",
                       "INSTRUMENTS\tHDR\ta\t0\tAS\tb\tNONE\n", 1, true},
        InstrumentCase{"InstrumentNotFirst", "X HDR a 0 AS b NONE\nINSTRUMENT HDR a 3 AS b NONE\n",
                       "X\tHDR\ta\t0\tAS\tb\tNONE\nINSTRUMENT\tHDR\ta\t3\tAS\tb\tNONE\n", 1, true},
        InstrumentCase{"BinaryLayoutRejected", "INSTRUMENT HDR a 3 AS b NONE\nX x a 2 AS b NONE\n",
                       "INSTRUMENT\tHDR\ta\t3\tAS\tb\tNONE\nX\tx\ta\t2\tAS\tb\tNONE\n", 1, false,
                       "Error: Ascii field in binary frame X.\n"}),
    testing::CaseLabel());

TEST_F(DriverTest, TwoCallsShareNothing) {
  EXPECT_EQ(run(), 0);
  // The new definition has one field, while the frames of the log still carry two values. Were the
  // P record of the first call kept, the rows would come out again; were the output not replaced,
  // the old ones would remain.
  writeFile(definition, "VLF_INSTRUMENT HDR a 0 AS b NONE\nT x a 0 AS b NONE\n");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(readFile(output), "");  // every frame now has one field too many
}

// A table that cannot be written fails the conversion, which still writes
// its output whole.
TEST_F(DriverTest, UncreatableTableFailsAndConversionGoesOn) {
  const std::string unwritable = dir.file("no/such/dir/table.txt");
  // The failed table is remembered while the frames are converted and turns the status into 1 only
  // at the end, so the message about the table is the only one.
  EXPECT_EQ(run(definition, unwritable, raw, output), 1);
  EXPECT_EQ(streams.err(), "plenvik: Error: Cannot open '" + unwritable + "' for writing.\n");
  EXPECT_EQ(readFile(output), kDelimitedOutput);
}

// Where a directory can be opened with fopen, as on Linux, the failure shows only at the first
// read, after the sink has been opened; still no output file may be left behind. Windows refuses
// to open it, so the message differs there and is not compared.
TEST_F(DriverTest, DirectoryAsRawLogIsAReadFailure) {
  const std::string directory = dir.path().string();
  const int status = run(definition, table, directory, output);
  EXPECT_EQ(status, 1);
#if !defined(_WIN32)
  EXPECT_EQ(streams.err(), "plenvik: Error: Cannot read '" + directory + "'.\n");
#endif
  EXPECT_FALSE(exists(output));
}

#if !defined(_WIN32)
TEST_F(DriverTest, FullDiskFailsOutputButNotTable) {
  // On Linux this device accepts being opened but fails each write for lack of space. Being a
  // character device, it also counts as no file that could be overwritten, so the check of the
  // paths lets it through.
  if (!exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(run(definition, table, raw, "/dev/full"), 1);
  EXPECT_EQ(streams.err(), "plenvik: Error: Writing '/dev/full' failed.\n");
}

TEST_F(DriverTest, FullDiskForTableFailsTheConversion) {
  if (!exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(run(definition, "/dev/full", raw, output), 1);
  // This message comes from writing the table: the driver's own message of the same form would
  // name the output path.
  EXPECT_EQ(streams.err(), "plenvik: Error: Writing '/dev/full' failed.\n");
  EXPECT_EQ(readFile(output), kDelimitedOutput);
}
#endif

// Paths that would make one file both an input and an output, or both
// outputs: refused before anything is created or emptied.
TEST_F(DriverTest, OutputsThatWouldDestroyInputsAreRefused) {
  const std::string fresh = dir.file("fresh.txt");
  struct Clash {
    // named is the path the message has to quote: the one that leads to an input, or the output
    // path when table and output clash.
    std::string table, output, named;
  };
  // A second name for the definition file, which no comparison of paths could connect with it;
  // only the identity of the file does.
  std::filesystem::create_hard_link(definition, dir.file("alias.def"));
  const Clash clashes[] = {
      {table, definition, definition},
      {table, raw, raw},
      {definition, output, definition},
      {raw, output, raw},
      {table, dir.file("alias.def"), dir.file("alias.def")},
      {table, dir.file("./log.raw"), dir.file("./log.raw")},
      {fresh, fresh, fresh},
      {fresh, dir.file("./fresh.txt"), dir.file("./fresh.txt")},
  };
  for (const Clash& clash : clashes) {
    SCOPED_TRACE(clash.table + " / " + clash.output);
    // The reporter collects across runs, and the count of lines below must see one run only.
    streams = CapturingReporter();
    EXPECT_EQ(run(definition, clash.table, raw, clash.output), 1);
    const std::string err = streams.err();
    // A search with rfind from position 0 can match only at the very start, so this asks whether
    // the text begins with the prefix.
    EXPECT_EQ(err.rfind("plenvik: Error: ", 0), 0u) << err;
    EXPECT_NE(err.find("'" + clash.named + "'"), std::string::npos) << err;
    // Exactly one line: the check returns at the first clash, and nothing after it runs to report
    // more.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    expectInputsUnchanged();
    // In the last two cases no file exists whose identity could be compared. The clash is found
    // from the identity of the folder and the name after it: "./fresh.txt" and "fresh.txt" share
    // both.
    EXPECT_FALSE(exists(fresh));
  }
  EXPECT_FALSE(exists(table));
  EXPECT_FALSE(exists(output));
}

TEST_F(DriverTest, ExistingTableAndOutputAsOneFileAreRefused) {
  writeFile(output, "keep me");
  std::filesystem::create_hard_link(output, dir.file("same.txt"));
  EXPECT_EQ(run(definition, dir.file("same.txt"), raw, output), 1);
  EXPECT_EQ(readFile(output), "keep me");
  // Neither path is an input here, so only the comparison of table and output can refuse. The
  // message names the output path, not the link given for the table.
  EXPECT_EQ(streams.err(),
            "plenvik: Error: The table file and the output file are both '" + output + "'.\n");
}

#if defined(_WIN32)
const std::string kNullDevice = "NUL";
#else
const std::string kNullDevice = "/dev/null";
#endif

// Paths for outputs that a caller does not want to keep: they lead to the
// null device, which keeps nothing written to it and so can destroy no file.
struct NullDeviceCase {
  const char* label;
  bool nullTable;
  bool nullRaw;
  bool nullOutput;
  std::string output = "";  // the output file's bytes when it is a file
};

void PrintTo(const NullDeviceCase& c, std::ostream* os) { *os << c.label; }

class NullDeviceTest : public DriverTest, public ::testing::WithParamInterface<NullDeviceCase> {};

// One path may serve as log, table and output at once: a character device has no identity to
// compare in fileReplacedAt, and since something exists at the path, newFilePlace gives nothing
// either. Neither check can then find a clash.
TEST_P(NullDeviceTest, ConvertsWithoutRefusal) {
  const NullDeviceCase& c = GetParam();
  EXPECT_EQ(run(definition, c.nullTable ? kNullDevice : table, c.nullRaw ? kNullDevice : raw,
                c.nullOutput ? kNullDevice : output),
            0);
  EXPECT_EQ(streams.err(), "");
  EXPECT_EQ(exists(table), !c.nullTable);
  EXPECT_EQ(exists(output), !c.nullOutput);
  if (!c.nullTable) {
    EXPECT_EQ(readFile(table), kDelimitedTable);
  }
  if (!c.nullOutput) {
    EXPECT_EQ(readFile(output), c.output);
  }
  expectInputsUnchanged();
}

// The null device as log ends at once, so these cases also show that a log without any frame
// converts with status 0 and still gets its table.
INSTANTIATE_TEST_SUITE_P(
    Cases, NullDeviceTest,
    ::testing::Values(NullDeviceCase{"TableAndOutput", true, false, true},
                      NullDeviceCase{"TableOnly", true, false, false, kDelimitedOutput},
                      NullDeviceCase{"OutputOnly", false, false, true},
                      NullDeviceCase{"LogAndOutput", false, true, true},
                      NullDeviceCase{"LogTableAndOutput", true, true, true}),
    [](const ::testing::TestParamInfo<NullDeviceCase>& info) { return info.param.label; });

// Both outputs on one path that cannot be created: the output's own failure
// is the cause to report, and nothing is created.
struct UncreatableCase {
  const char* label;
  std::string path;  // inside the scratch directory unless empty
};

void PrintTo(const UncreatableCase& c, std::ostream* os) { *os << c.label; }

class UncreatableOutputTest : public DriverTest,
                              public ::testing::WithParamInterface<UncreatableCase> {};

TEST_P(UncreatableOutputTest, ReportsTheOutputThatCannotBeOpened) {
  // An empty path is passed on as it is, since joining it to the directory would name the
  // directory itself. In both cases newFilePlace finds no place to compare, so the paths are not
  // called the same and opening the sink gets to report the real cause.
  const std::string path = GetParam().path.empty() ? "" : dir.file(GetParam().path);
  EXPECT_EQ(run(definition, path, raw, path), 1);
  EXPECT_EQ(streams.err(), "plenvik: Error: Cannot open '" + path + "' for writing.\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2);  // the two inputs
  expectInputsUnchanged();
}

INSTANTIATE_TEST_SUITE_P(Cases, UncreatableOutputTest,
                         ::testing::Values(UncreatableCase{"MissingFolder", "no/such/dir/out.txt"},
                                           UncreatableCase{"EmptyPath", ""}),
                         [](const ::testing::TestParamInfo<UncreatableCase>& info) {
                           return info.param.label;
                         });

// A sparse log with frames just before 2 GiB, across 4 GiB and after it: a
// 32-bit size or position anywhere would lose or misplace one of them.
TEST_F(DriverTest, LogsBeyondFourGibibytes) {
  // Each frame is 9 bytes long: the first covers 2^31 - 5 to 2^31 + 3, the second 2^32 - 4 to 2^32
  // + 4, and the third starts two bytes after the second ends.
  const std::uint64_t positions[] = {(std::uint64_t{1} << 31) - 5, (std::uint64_t{1} << 32) - 4,
                                     (std::uint64_t{1} << 32) + 7};
  {
    // The enclosing block closes the stream, and so writes out what it still buffers, before the
    // conversion opens the file.
    std::ofstream log(raw, std::ios::binary | std::ios::trunc);
    int value = 1;
    for (const std::uint64_t position : positions) {
      // Seeking past the end and writing there leaves a gap that reads as zero bytes and, on file
      // systems with sparse files, takes up almost no disk space.
      log.seekp(static_cast<std::streamoff>(position));
      const std::string frame = "HDR," + std::to_string(value++) + ",9\r\n";
      log.write(frame.data(), static_cast<std::streamsize>(frame.size()));
    }
  }
  ConversionStats stats;
  EXPECT_EQ(convertRawFile(definition.c_str(), table.c_str(), raw.c_str(), output.c_str(), {},
                           streams, &stats),
            0);
  EXPECT_EQ(readFile(output), "1 9\r\n2 9\r\n3 9\r\n");
  // The third frame ends the file, so its position plus its 9 bytes is the size of the whole log,
  // a number that does not fit in 32 bits.
  EXPECT_EQ(stats.bytesRead, positions[2] + 9);
}

// Stopping: a stopRequested that answers true from its `stopAt`-th question
// on must end the conversion as a failure, soon, with its own message.
struct StopCase {
  const char* label;
  std::string definition;
  std::string frame;  // the log is this frame many times over
  unsigned threads;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.label; }

const std::string kBinaryDefinition =
    "INSTRUMENT SYNC01 a 6 AS b NONE\nS x a 2 BU b NONE\nT x a 4 BF b NONE\n"
    "CHECK SUM a 1 BU b NONE\n";
const std::string kBinaryFrame = "SYNC01\x03\xE8\xC1\x48\x00\x00\x6E"s;

class StopTest : public DriverTest, public ::testing::WithParamInterface<StopCase> {
 protected:
  // Converts with a stop hook that says yes from its `stopAt`-th question on
  // (never when 0); counts the questions in `asked`.
  int convertStoppingAt(int stopAt, ConversionStats& stats) {
    ConversionOptions options;
    options.threads = GetParam().threads;
    // Says yes once only, at exactly the stopAt-th question. That is enough because
    // convertUnguarded keeps a yes and does not ask again. With stopAt 0 it never says yes, as the
    // count is 1 at the first question.
    options.stopRequested = [this, stopAt] { return ++asked == stopAt; };
    return convertRawFile(definition.c_str(), table.c_str(), raw.c_str(), output.c_str(), options,
                          streams, &stats);
  }
  // Takes the place of DriverTest's SetUp without calling it, so it has to write both inputs
  // itself.
  void SetUp() override {
    writeFile(definition, GetParam().definition);
    std::string log;
    for (int frame = 0; frame < kFrames; ++frame) log += GetParam().frame;
    writeFile(raw, log + "!");  // the last binary frame needs a byte after it
  }
  static constexpr int kFrames = 300000;  // a few MiB: many reads, and pieces for threads
  int asked = 0;
};

TEST_P(StopTest, StopEndsTheConversionAsAFailure) {
  ConversionStats stats;
  EXPECT_EQ(convertStoppingAt(3, stats), 1);
  EXPECT_EQ(streams.err(), "plenvik: Error: Conversion of '" + raw + "' stopped.\n");
  // Soon means before half the log: for the 13-byte binary frame, fewer than 1,950,000 of
  // 3,900,000 bytes.
  EXPECT_LT(stats.bytesRead, std::uint64_t{kFrames} * GetParam().frame.size() / 2);
  EXPECT_LT(stats.framesConverted, std::uint64_t{kFrames} / 2);
}

TEST_P(StopTest, HookThatNeverSaysYesChangesNothing) {
  ConversionStats stats;
  EXPECT_EQ(convertStoppingAt(0, stats), 0);
  EXPECT_EQ(streams.err(), "");
  EXPECT_EQ(stats.framesConverted, std::uint64_t{kFrames});
  // At least three questions are asked over the whole log, so the third one, at which the test
  // above stops, is really reached.
  EXPECT_GT(asked, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Converters, StopTest,
    ::testing::Values(StopCase{"Binary", kBinaryDefinition, kBinaryFrame, 1},
                      StopCase{"BinaryInPieces", kBinaryDefinition, kBinaryFrame, 2},
                      StopCase{"Delimited", kDelimitedDefinition, "HDR,1.5,0\r\n", 1},
                      StopCase{"DelimitedInPieces", kDelimitedDefinition, "HDR,1.5,0\r\n", 2}),
    testing::CaseLabel());

// Records how the driver ends the output.
class FinishRecordingSink final : public FrameSink {
 public:
  // The result lives outside the sink because the driver owns the sink and destroys it before
  // convertRawFile returns. It stays empty if finish is never called.
  explicit FinishRecordingSink(std::optional<bool>& complete) : complete_(complete) {}
  void begin(const Description&) override {}
  void rows(const RowBlock&) override {}
  bool failed() const override { return false; }
  bool finish(const Description&, bool complete) override {
    complete_ = complete;
    return true;
  }
  std::uint64_t bytesWritten() const override { return 0; }

 private:
  std::optional<bool>& complete_;
};

TEST_F(DriverTest, StoppedConversionFinishesItsOutputIncomplete) {
  writeFile(definition, kBinaryDefinition);
  std::string log;
  for (int frame = 0; frame < 100000; ++frame) log += kBinaryFrame;
  writeFile(raw, log);
  for (const bool stop : {false, true}) {
    std::optional<bool> complete;
    ConversionOptions options;
    options.createSink = [&complete](const char*) {
      return std::make_unique<FinishRecordingSink>(complete);
    };
    options.stopRequested = [stop] { return stop; };
    EXPECT_EQ(convertRawFile(definition.c_str(), table.c_str(), raw.c_str(), output.c_str(),
                             options, streams),
              stop ? 1 : 0);
    EXPECT_EQ(complete, std::optional<bool>(!stop)) << stop;
  }
}

// A long column text in pieces drops the earlier output's cached pages while
// it goes on; stopped after that, it leaves the earlier output whole, and the
// next whole conversion replaces it.
TEST_F(DriverTest, ALongConversionStoppedLateLeavesTheEarlierOutputWhole) {
  std::string log;
  while (log.size() < (std::size_t{12} << 20)) log += "HDR,1.5,0\r\n";
  writeFile(raw, log);
  const std::string earlier(std::size_t{5} << 20, 'e');
  writeFile(output, earlier);
  std::uint64_t read = 0;
  ConversionOptions options;
  options.threads = 2;
  options.onBytesRead = [&read](std::uint64_t bytesRead) { read = bytesRead; };
  options.stopRequested = [&read, &log] { return read > log.size() * 3 / 4; };
  EXPECT_EQ(convertRawFile(definition.c_str(), table.c_str(), raw.c_str(), output.c_str(), options,
                           streams),
            1);
  EXPECT_GT(read, log.size() / 2);
  EXPECT_TRUE(readFile(output) == earlier);
  options.stopRequested = nullptr;
  EXPECT_EQ(convertRawFile(definition.c_str(), table.c_str(), raw.c_str(), output.c_str(), options,
                           streams),
            0);
  EXPECT_EQ(readFile(output).size(), log.size() / 11 * 9);
}

#if !defined(_WIN32)
// A log that never ends and never holds a frame: only the stop ends it.
TEST_F(DriverTest, StopEndsALogThatNeverEnds) {
  for (const std::string& instrument : {kBinaryDefinition, kDelimitedDefinition}) {
    writeFile(definition, instrument);
    CapturingReporter reporter;
    ConversionOptions options;
    int asked = 0;
    options.stopRequested = [&asked] { return ++asked >= 100; };
    EXPECT_EQ(convertRawFile(definition.c_str(), table.c_str(), "/dev/zero", output.c_str(),
                             options, reporter),
              1);
    EXPECT_EQ(reporter.err(), "plenvik: Error: Conversion of '/dev/zero' stopped.\n");
    EXPECT_EQ(asked, 100);
  }
}
#endif

}  // namespace
}  // namespace plenvik

namespace plenvik {
namespace {

struct OffsetCase {
  std::string label;
  std::string definition;
  std::string log;
  std::vector<std::uint64_t> offsets;  // of the frames that give rows
  LineEnd lineEnd = LineEnd::kCrLf;
};

void PrintTo(const OffsetCase& offsetCase, std::ostream* out) { *out << offsetCase.label; }

// A delimited log of many pieces: good frames between frames that cannot
// give a line and are long enough to be shortened while they are read, and
// stretches without a frame longer than a piece, which are dropped.
OffsetCase delimitedCase(std::string label, std::string_view lineEnd, LineEnd ends) {
  // The line end in the log and the one asked for in the options travel together; they must agree
  // for the frames to be recognized.
  OffsetCase offsetCase{std::move(label),
                        "VLF_INSTRUMENT HDR a 0 AS b NONE\nA x a 0 AS b NONE\nB x a 0 AS b NONE\n",
                        "",
                        {},
                        ends};
  // Eight rounds of the loop add about 1.3 MB, so the log passes 3 MiB with the long noise of
  // frame 19. The good frames are then the even ones from 0 to 18, ten offsets in all.
  for (int frame = 0; offsetCase.log.size() < (std::size_t{3} << 20); ++frame) {
    switch (frame % 4) {
      case 0:
      case 2:
        // Taken before the frame is appended, so it is the position of the H of its header.
        offsetCase.offsets.push_back(offsetCase.log.size());
        offsetCase.log += "HDR," + std::to_string(frame) + ",7";
        offsetCase.log += lineEnd;
        break;
      case 1:  // a blank: no line, and some 300 KiB to follow for its counts
        offsetCase.log += "HDR,1 " + std::string(300000, ',');
        offsetCase.log += lineEnd;
        break;
      default:  // bytes between frames, some of them longer than a piece
        // Neither kind of noise ends in a line end, so the next good frame starts in the middle of
        // a line and its header must be found there.
        offsetCase.log += frame % 8 == 3 ? std::string(700000, 'n') : "noise";
    }
  }
  return offsetCase;
}

OffsetCase binaryCase() {
  OffsetCase offsetCase{"Binary",
                        "INSTRUMENT SY a 2 AS b NONE\nA x a 2 BU b NONE\nCHECK SUM a 1 BU b NONE\n",
                        "",
                        {}};
  for (int frame = 0; frame < 1000; ++frame) {
    // None to four filler bytes keep the 5-byte frames from lying at even distances: the first
    // three start at 0, 6 and 13.
    offsetCase.log += std::string(static_cast<std::size_t>(frame % 5), '.');
    offsetCase.offsets.push_back(offsetCase.log.size());
    offsetCase.log += "SY\x01\x02"s;
    // The checksum brings the byte sum to a multiple of 256: 83 + 89 + 1 + 2 = 175, and the low
    // byte of 0 - 175 is 81. Unsigned arithmetic makes the wrap below zero well defined.
    offsetCase.log += static_cast<char>(0u - ('S' + 'Y' + 1 + 2));
  }
  return offsetCase;
}

class FrameOffsetTest : public ::testing::TestWithParam<OffsetCase> {};

// Every typed row names where its frame's header begins in the raw log, on
// one thread and on several, however the log was cut into pieces.
TEST_P(FrameOffsetTest, EachRowNamesItsFramesHeader) {
  const OffsetCase& offsetCase = GetParam();
  testing::TempDir dir;
  writeFile(dir.file("d.def"), offsetCase.definition);
  writeFile(dir.file("r.raw"), offsetCase.log);
  for (const unsigned threads : {1u, 2u, 4u}) {
    // Opened anew for each thread count, since a conversion reads both streams from where they
    // stand.
    FileHandle definition(std::fopen(dir.file("d.def").c_str(), "rb"));
    FileHandle raw(std::fopen(dir.file("r.raw").c_str(), "rb"));
    ColumnStore store;
    ConversionOptions options;
    options.threads = threads;
    options.lineEnd = offsetCase.lineEnd;
    ConversionStats stats;
    CapturingReporter streams;
    // No table and no table path are given, so the driver makes a field table of its own and
    // writes no table file. The two names serve for messages and the description only.
    ASSERT_EQ(convertOpenFiles({definition.get(), "d.def", raw.get(), "r.raw"}, store, options,
                               streams, stats),
              0);
    const std::size_t column = store.description().columnOf(ColumnRole::kFrameOffset);
    // An index not below the number of columns would mean that there is no such column; copying
    // must not be tried then.
    ASSERT_LT(column, store.description().columns.size());
    // copyColumn gets a bare pointer, so the vector needs room for all rows beforehand. Comparing
    // whole vectors then checks the number and order of the rows too, which must be those of the
    // log on several threads as well.
    std::vector<std::uint64_t> offsets(store.rows());
    store.copyColumn(column, offsets.data());
    EXPECT_EQ(offsets, offsetCase.offsets) << threads << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(Logs, FrameOffsetTest,
                         ::testing::Values(delimitedCase("DelimitedCrLf", "\r\n", LineEnd::kCrLf),
                                           delimitedCase("DelimitedLf", "\n", LineEnd::kLf),
                                           binaryCase()),
                         [](const ::testing::TestParamInfo<OffsetCase>& info) {
                           return info.param.label;
                         });

}  // namespace
}  // namespace plenvik
