// Runs the Kolvane program against the stand-in runtime and checks what it
// leaves behind: exit status, standard output and error, and the call log.
#include "process_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

#if !defined(_WIN32)
static_assert(exitStatusOf(-1) == 255, "a launcher returning -1 is seen as 255 on POSIX");
#endif

// The handlers write to text-mode streams, which end lines in CR LF on Windows.
std::string withPlatformLineEnds(std::string text) {
#if defined(_WIN32)
  // After the insertion the line feed sits at at + 1, so the search resumes at at + 2; resuming
  // any earlier would find the same line feed again and never finish. "a\nb" becomes "a\r\nb",
  // with at going from 1 to 3.
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) {
    text.insert(at, 1, '\r');  // not "\r": GCC 12 warns (-Wrestrict), falsely
  }
#endif
  return text;
}

// The bytes that main receives for an argument passed as UTF-8: on Windows the
// C runtime hands main its arguments in the ANSI code page (characters it
// lacks become '?'), and the launcher passes them on as they are.
std::string asMainReceivesIt(const std::string& utf8) {
#if defined(_WIN32)
  // The text goes through UTF-16, with two calls for each conversion: the first has no buffer and
  // returns the length needed, the second fills a string of that size. Source lengths are passed
  // explicitly, so no terminator is converted or counted.
  const int wideLength =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                      wideLength);
  const int length =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  std::string ansi(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, ansi.data(), length, nullptr, nullptr);
  return ansi;
#else
  return utf8;
#endif
}

// An argument as the call log quotes it, for arguments without quotes or
// backslashes: bytes outside printable ASCII as \xHH.
std::string loggedArgument(const std::string& bytes) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string logged = "\"";
  for (const char character : bytes) {
    // Has to agree with CallLine::appendQuoted on which bytes are escaped and on upper-case
    // digits: 0xC3 becomes \xC3. The conversion to unsigned keeps the table index within 0 to 15.
    const auto byte = static_cast<unsigned char>(character);
    if (byte >= 0x20 && byte < 0x7F) {
      logged += character;
    } else {
      logged += {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
    }
  }
  return logged + "\"";
}

// The runtime is given an empty option list, logged as [0], followed by its count as an argument
// of its own.
const std::string kApplicationStartLine = "mclInitializeApplication [0] 0";
const std::string kComponentRuntimeLine = "mclmcrInitialize";
// The adjacent literals join into one log line, so the blanks at their ends matter. &null shows
// that no instance existed yet, and the keys appear by length only. After the paths and their
// count come two empty lists with their counts, the four modes 1 0 0 0 and the two handlers.
const std::string kComponentInstanceLine =
    R"(mclInitializeComponentInstance &null key(320) "Kolvane" "" key(256) )"
    R"([34: "Kolvane/", "toolbox/compiler/deploy/", )"
    R"("$TOOLBOXMATLABDIR/general/", "$TOOLBOXMATLABDIR/ops/", "$TOOLBOXMATLABDIR/lang/", )"
    R"("$TOOLBOXMATLABDIR/elmat/", "$TOOLBOXMATLABDIR/elfun/", "$TOOLBOXMATLABDIR/specfun/", )"
    R"("$TOOLBOXMATLABDIR/matfun/", "$TOOLBOXMATLABDIR/datafun/", "$TOOLBOXMATLABDIR/polyfun/", )"
    R"("$TOOLBOXMATLABDIR/funfun/", "$TOOLBOXMATLABDIR/sparfun/", "$TOOLBOXMATLABDIR/scribe/", )"
    R"("$TOOLBOXMATLABDIR/graph2d/", "$TOOLBOXMATLABDIR/graph3d/", "$TOOLBOXMATLABDIR/specgraph/", )"
    R"("$TOOLBOXMATLABDIR/graphics/", "$TOOLBOXMATLABDIR/uitools/", "$TOOLBOXMATLABDIR/strfun/", )"
    R"("$TOOLBOXMATLABDIR/imagesci/", "$TOOLBOXMATLABDIR/iofun/", "$TOOLBOXMATLABDIR/audiovideo/", )"
    R"("$TOOLBOXMATLABDIR/timefun/", "$TOOLBOXMATLABDIR/datatypes/", "$TOOLBOXMATLABDIR/verctrl/", )"
    R"("$TOOLBOXMATLABDIR/codetools/", "$TOOLBOXMATLABDIR/helptools/", "$TOOLBOXMATLABDIR/winfun/", )"
    R"("$TOOLBOXMATLABDIR/demos/", "toolbox/local/", "toolbox/compiler/", "library/", "C-Programs/"] 34 )"
    R"([0] 0 [0] 0 1 0 0 0 handler handler)";
// The first 1 is the argument count, the 1 in brackets the length of the logged list, and the last
// 1 the mode that main passes.
const std::string kPlainMainLine = R"(mclMain instance#1 1 [1: "Kolvane"] "kolvane" 1)";
const std::string kFigureWaitLine = "mclWaitForFiguresToDie null";
// The launcher passes the address of its handle variable, which still holds the instance at this
// point.
const std::string kInstanceEndLine = "mclTerminateInstance &instance#1";
const std::string kRuntimeEndLine = "mclTerminateApplication";

// The complete log of a run that exits with 0. The handlers are called within mclMain, after it
// has logged itself, so their lines belong between the mclMain line and the wait for figures. With
// no such lines the result has seven entries.
Lines successfulRunWith(const Lines& linesDuringMain) {
  Lines lines = {kApplicationStartLine, kComponentRuntimeLine, kComponentInstanceLine,
                 kPlainMainLine};
  lines.insert(lines.end(), linesDuringMain.begin(), linesDuringMain.end());
  lines.insert(lines.end(), {kFigureWaitLine, kInstanceEndLine, kRuntimeEndLine});
  return lines;
}

// A file that cannot be opened gives an empty string rather than an error, so callers that depend
// on the content must check its size. Binary mode keeps the bytes unchanged.
std::string readFile(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Gives each test a scratch directory of its own, runs the launcher with the call log placed
// there, and reads the log back as lines. Tests call run first and logLines afterwards.
class KolvaneRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Names of parameterized tests contain slashes, as in FailureTable/KolvaneOutcome, which would
    // otherwise turn into nested directories.
    std::replace(name.begin(), name.end(), '/', '_');
    scratch_ = fs::path(KOLVANE_TEST_SCRATCH_ROOT) / name;
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
  }

  // The first entry of arguments is what the launcher sees as its own name, so callers supply it
  // too; it need not match the path of the program that is started. Settings are taken by value
  // because the log path is added to them.
  ProcessOutcome run(const Lines& arguments, std::vector<EnvironmentVariable> settings = {},
                     ProcessRequest::Output output = ProcessRequest::Output::kCaptured) {
    settings.push_back({"MCLSTANDIN_LOG", logPath().string()});
    return runProcess({.program = KOLVANE_PROGRAM,
                       .arguments = arguments,
                       .environment = std::move(settings),
                       .droppedVariablePrefix = "MCLSTANDIN_",
                       .scratchDirectory = scratch_,
                       .standardOutput = output});
  }

  fs::path logPath() const { return scratch_ / "calls.log"; }

  // getline drops the line feed, so entries compare directly with the expected lines. A log that
  // was never created gives an empty list, and binary mode would let a stray carriage return show
  // up as a difference.
  Lines logLines() const {
    Lines lines;
    std::ifstream stream(logPath(), std::ios::binary);
    for (std::string line; std::getline(stream, line);) {
      lines.push_back(line);
    }
    return lines;
  }

  const fs::path& scratch() const { return scratch_; }

 private:
  fs::path scratch_;
};

TEST_F(KolvaneRun, SuccessfulRunMakesEveryCallInOrderWithTheDescribedArguments) {
  const ProcessOutcome outcome = run({"Kolvane"});

  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.standardOutput, "");
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(logLines(), successfulRunWith({}));
}

TEST_F(KolvaneRun, KeyTextsAppearNowhereButInTheLauncher) {
  // The cut drops whatever follows the key in its file, such as a line end. A missing file gives
  // an empty text, which a search finds at position 0 of any content, so the size checks end the
  // test before the searches.
  const std::string publicKey = readFile(KOLVANE_TEST_PUBLIC_KEY_FILE).substr(0, 320);
  const std::string applicationKey = readFile(KOLVANE_TEST_APPLICATION_KEY_FILE).substr(0, 256);
  ASSERT_EQ(publicKey.size(), 320u);
  ASSERT_EQ(applicationKey.size(), 256u);

  // The outcome is ignored, since only the files left behind matter. An extra argument and a text
  // for each handler make the run write to its log and to both output streams.
  run({"Kolvane", "x"}, {{"MCLSTANDIN_PRINT", "out"}, {"MCLSTANDIN_ERROR", "err"}});

  // Looks at each entry directly inside the scratch directory, the call log among them, without
  // descending into subdirectories.
  for (const fs::directory_entry& left : fs::directory_iterator(scratch())) {
    const std::string content = readFile(left.path());
    EXPECT_EQ(content.find(publicKey), std::string::npos) << left.path();
    EXPECT_EQ(content.find(applicationKey), std::string::npos) << left.path();
  }
  // Shows that the same search does find the key where it is present, so the absences above are
  // not merely the result of a wrong search text.
  EXPECT_NE(readFile(KOLVANE_PROGRAM).find(publicKey), std::string::npos)
      << "the launcher should carry the configured public key";
}

// What a parent sees of a failed run whose status's low 8 bits are 0: on
// POSIX 1, the launcher's status for it, on Windows the status itself.
constexpr int seenAsFailure(int status) {
#if defined(_WIN32)
  return status;
#else
  // Marks the parameter as used, since this branch returns the same value for any status.
  static_cast<void>(status);
  return 1;
#endif
}

struct OutcomeCase {
  std::string name;
  std::vector<EnvironmentVariable> settings;
  int exitStatus;
  Lines calls;
};

// Names the case in test output instead of a dump of its bytes.
void PrintTo(const OutcomeCase& testCase, std::ostream* stream) { *stream << testCase.name; }

class KolvaneOutcome : public KolvaneRun, public ::testing::WithParamInterface<OutcomeCase> {};

// Both streams must stay empty in failed runs too, because the launcher reports failure through
// its exit status alone and these rows configure no handler text.
TEST_P(KolvaneOutcome, ExitsWithTheStatusAfterExactlyTheseCalls) {
  const ProcessOutcome outcome = run({"Kolvane"}, GetParam().settings);

  EXPECT_EQ(outcome.exitStatus, GetParam().exitStatus);
  EXPECT_EQ(outcome.standardOutput, "");
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(logLines(), GetParam().calls);
}

// The log of a run whose mclMain returned something other than 0: no wait for figures, but the
// instance and the runtime are still ended. Objects in one source are initialized from top to
// bottom, so this must stay below the line constants it copies.
const Lines kEndedWithoutWaiting = {kApplicationStartLine,  kComponentRuntimeLine,
                                    kComponentInstanceLine, kPlainMainLine,
                                    kInstanceEndLine,       kRuntimeEndLine};

// In the three start-up rows the log ends with the failing call, since main returns at once and
// makes no terminating calls. The other rows reach mclMain and differ by its status. 256, 512 and
// -256 have low 8 bits of 0 and are replaced on POSIX, while 257 has low bits of 1, already reads
// as a failure and passes through unchanged. The last argument names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    FailureTable, KolvaneOutcome,
    ::testing::Values(
        OutcomeCase{"RuntimeStartFails",
                    {{"MCLSTANDIN_FAIL", "mclInitializeApplication"}},
                    exitStatusOf(-1),
                    {kApplicationStartLine}},
        OutcomeCase{"ComponentRuntimeFails",
                    {{"MCLSTANDIN_FAIL", "mclmcrInitialize"}},
                    exitStatusOf(-1),
                    {kApplicationStartLine, kComponentRuntimeLine}},
        OutcomeCase{"InstanceCreationFails",
                    {{"MCLSTANDIN_FAIL", "mclInitializeComponentInstance"}},
                    exitStatusOf(-1),
                    {kApplicationStartLine, kComponentRuntimeLine, kComponentInstanceLine}},
        OutcomeCase{"MainReturnsZero", {{"MCLSTANDIN_MAIN_STATUS", "0"}}, 0, successfulRunWith({})},
        OutcomeCase{"MainReturnsOne", {{"MCLSTANDIN_MAIN_STATUS", "1"}}, 1, kEndedWithoutWaiting},
        OutcomeCase{
            "MainReturnsFortyTwo", {{"MCLSTANDIN_MAIN_STATUS", "42"}}, 42, kEndedWithoutWaiting},
        OutcomeCase{"MainReturnsMinusOne",
                    {{"MCLSTANDIN_MAIN_STATUS", "-1"}},
                    exitStatusOf(-1),
                    kEndedWithoutWaiting},
        // Statuses whose low 8 bits are 0 would pass for success on POSIX.
        OutcomeCase{"MainReturns256",
                    {{"MCLSTANDIN_MAIN_STATUS", "256"}},
                    seenAsFailure(256),
                    kEndedWithoutWaiting},
        OutcomeCase{"MainReturns512",
                    {{"MCLSTANDIN_MAIN_STATUS", "512"}},
                    seenAsFailure(512),
                    kEndedWithoutWaiting},
        OutcomeCase{"MainReturnsMinus256",
                    {{"MCLSTANDIN_MAIN_STATUS", "-256"}},
                    seenAsFailure(-256),
                    kEndedWithoutWaiting},
        OutcomeCase{"MainReturns257",
                    {{"MCLSTANDIN_MAIN_STATUS", "257"}},
                    exitStatusOf(257),
                    kEndedWithoutWaiting}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

// One command line, program name included, with the single mclMain log line that it must produce.
struct CommandLineCase {
  std::string name;
  Lines arguments;
  std::string mainLine;
};

// Names the case in test output instead of a dump of its bytes.
void PrintTo(const CommandLineCase& testCase, std::ostream* stream) { *stream << testCase.name; }

class KolvaneCommandLine : public KolvaneRun,
                           public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(KolvaneCommandLine, ReachesTheEntryFunctionUnchanged) {
  const ProcessOutcome outcome = run(GetParam().arguments);

  EXPECT_EQ(outcome.exitStatus, 0);
  const Lines calls = logLines();
  // Three start-up calls, mclMain and three closing calls make seven lines, which puts mclMain at
  // index 3. The assertion ends the test before that index could fall outside a shorter log.
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[3], GetParam().mainLine);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, KolvaneCommandLine,
    ::testing::Values(
        CommandLineCase{"ProgramNameOnly", {"Kolvane"}, kPlainMainLine},
        CommandLineCase{
            "ProgramNameAsGiven",
            {"/opt/other place/kolvane-renamed", "first", "second"},
            R"(mclMain instance#1 3 [3: "/opt/other place/kolvane-renamed", "first", "second"] "kolvane" 1)"},
        CommandLineCase{"EmptyArgumentsKeptInPlace",
                        {"Kolvane", "", "middle", ""},
                        R"(mclMain instance#1 4 [4: "Kolvane", "", "middle", ""] "kolvane" 1)"},
        CommandLineCase{"NonAsciiBytesKept",
                        {"Kolvane",
                         "Gr\xC3\xBC\xC3\x9F"
                         "e",
                         "\xE6\x97\xA5\xE6\x9C\xAC"},
                        R"(mclMain instance#1 3 [3: "Kolvane", )" +
                            loggedArgument(asMainReceivesIt("Gr\xC3\xBC\xC3\x9F"
                                                            "e")) +
                            ", " + loggedArgument(asMainReceivesIt("\xE6\x97\xA5\xE6\x9C\xAC")) +
                            R"(] "kolvane" 1)"},
        CommandLineCase{
            "BlanksQuotesAndBackslashesKept",
            {"Kolvane", "two words", "say \"hi\"", "C:\\dir\\", "-x"},
            R"(mclMain instance#1 5 [5: "Kolvane", "two words", "say \"hi\"", "C:\\dir\\", "-x"] "kolvane" 1)"}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

// A text of nullopt leaves the variable unset and expects no handler call, while an empty string
// expects a call with an empty text. The stream texts are written with plain line feeds and
// adapted to the platform when compared.
struct HandlerCase {
  std::string name;
  std::optional<std::string> printText;
  std::optional<std::string> errorText;
  std::string standardOutput;
  std::string standardError;
  Lines handlerCalls;
};

// Names the case in test output instead of a dump of its bytes.
void PrintTo(const HandlerCase& testCase, std::ostream* stream) { *stream << testCase.name; }

class KolvaneHandlers : public KolvaneRun, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(KolvaneHandlers, WriteTheTextsAndReportTheirCounts) {
  std::vector<EnvironmentVariable> settings;
  // Only a text that is present becomes a variable, which keeps unset apart from empty.
  if (GetParam().printText) {
    settings.push_back({"MCLSTANDIN_PRINT", *GetParam().printText});
  }
  if (GetParam().errorText) {
    settings.push_back({"MCLSTANDIN_ERROR", *GetParam().errorText});
  }

  const ProcessOutcome outcome = run({"Kolvane"}, settings);

  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.standardOutput, withPlatformLineEnds(GetParam().standardOutput));
  EXPECT_EQ(outcome.standardError, withPlatformLineEnds(GetParam().standardError));
  // The counts in these lines are the same on each platform: fwrite counts the characters it is
  // given, so "abc\n" is 4 even where the stream writes CR LF.
  EXPECT_EQ(logLines(), successfulRunWith(GetParam().handlerCalls));
}

// The error rows cover the added line feed: "abc" counts 4, its three characters and the line
// feed, "abc\n" also counts 4 with nothing added, and an empty text counts 0 and gets no line
// feed. The print rows show that standard output receives the text exactly as given.
INSTANTIATE_TEST_SUITE_P(
    Texts, KolvaneHandlers,
    ::testing::Values(
        HandlerCase{"PrintEmpty", "", std::nullopt, "", "", {R"(printHandler "" -> 0)"}},
        HandlerCase{"PrintThreeCharactersAddsNoLineFeed",
                    "abc",
                    std::nullopt,
                    "abc",
                    "",
                    {R"(printHandler "abc" -> 3)"}},
        HandlerCase{"PrintEndingInLineFeed",
                    "abc\n",
                    std::nullopt,
                    "abc\n",
                    "",
                    {R"(printHandler "abc\x0A" -> 4)"}},
        HandlerCase{
            "ErrorEmptyWritesNothing", std::nullopt, "", "", "", {R"(errorHandler "" -> 0)"}},
        HandlerCase{"ErrorThreeCharactersGetsLineFeed",
                    std::nullopt,
                    "abc",
                    "",
                    "abc\n",
                    {R"(errorHandler "abc" -> 4)"}},
        HandlerCase{"ErrorEndingInLineFeedKeptAsIs",
                    std::nullopt,
                    "abc\n",
                    "",
                    "abc\n",
                    {R"(errorHandler "abc\x0A" -> 4)"}},
        HandlerCase{
            "ErrorLineFeedOnly", std::nullopt, "\n", "", "\n", {R"(errorHandler "\x0A" -> 1)"}},
        HandlerCase{"PrintThenErrorToTheirOwnStreams",
                    "out",
                    "err",
                    "out",
                    "err\n",
                    {R"(printHandler "out" -> 3)", R"(errorHandler "err" -> 4)"}}),
    [](const ::testing::TestParamInfo<HandlerCase>& info) { return info.param.name; });

#if !defined(_WIN32)

// Describes a run whose standard output cannot be stored. mainStatus is a text because it is
// passed on as an environment variable, and exitStatus is what the parent must see.
struct LostOutputCase {
  std::string name;
  ProcessRequest::Output output;
  std::string mainStatus;
  std::string printText;
  int exitStatus;
  std::string printLine;  // the call log's line of the handler's call
};

// Names the case in test output instead of a dump of its bytes.
void PrintTo(const LostOutputCase& testCase, std::ostream* stream) { *stream << testCase.name; }

class KolvaneLostOutput : public KolvaneRun,
                          public ::testing::WithParamInterface<LostOutputCase> {};

// Standard output that never reaches its file is a failure: a run that
// succeeded exits with 1, one that failed keeps its own status, and a text
// that the stream failed on is not reported to the runtime as written.
TEST_P(KolvaneLostOutput, IsNotASuccess) {
  const LostOutputCase& testCase = GetParam();
  const ProcessOutcome outcome = run(
      {"Kolvane"},
      {{"MCLSTANDIN_MAIN_STATUS", testCase.mainStatus}, {"MCLSTANDIN_PRINT", testCase.printText}},
      testCase.output);

  EXPECT_EQ(outcome.exitStatus, testCase.exitStatus);
  EXPECT_EQ(outcome.standardError, "");
  const Lines calls = logLines();
  // The print handler's line follows three start-up lines and mclMain, so it stands at index 4.
  // The total is left open because a run with status 0 also logs the wait for figures and a failed
  // one does not.
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(calls[4], testCase.printLine);
}

// Longer than any stream buffer, so that the handler's own write fails.
const std::string kLongText(1 << 16, 'x');

// A short text fits into the stream's buffer, so the handler still reports 3 and the loss appears
// only when main flushes at the end. The 65536 characters of kLongText reach the device during the
// handler's write, which fails, so the handler reports 0. Either way a status of 0 turns into 1,
// while the run with status 3 keeps its 3.
INSTANTIATE_TEST_SUITE_P(
    Outputs, KolvaneLostOutput,
    ::testing::Values(LostOutputCase{"ShortTextToTheFullDevice",
                                     ProcessRequest::Output::kFullDevice, "0", "abc", 1,
                                     R"(printHandler "abc" -> 3)"},
                      LostOutputCase{"LongTextToTheFullDevice", ProcessRequest::Output::kFullDevice,
                                     "0", kLongText, 1, "printHandler \"" + kLongText + "\" -> 0"},
                      LostOutputCase{"ShortTextToAClosedOutput", ProcessRequest::Output::kClosed,
                                     "0", "abc", 1, R"(printHandler "abc" -> 3)"},
                      LostOutputCase{"FailedRunKeepsItsStatus", ProcessRequest::Output::kFullDevice,
                                     "3", "abc", 3, R"(printHandler "abc" -> 3)"}),
    [](const ::testing::TestParamInfo<LostOutputCase>& info) { return info.param.name; });

#endif

}  // namespace
