#include "scan/raw_log_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace plenvik {
namespace {

using namespace std::string_literals;

constexpr std::size_t kKiB = std::size_t{1} << 10;
constexpr std::size_t kMiB = std::size_t{1} << 20;

// Where the reads of a long log end: they double from the first read up to a
// chunk, then go on a chunk at a time.
std::vector<std::size_t> readEnds(std::size_t logSize) {
  std::vector<std::size_t> ends;
  std::size_t read = RawLogWindow::kFirstRead;
  for (std::size_t end = read; end < logSize; end += read) {
    ends.push_back(end);
    if (read < RawLogWindow::kChunkSize) read *= 2;
  }
  return ends;
}

// A stream holding `bytes`, read from its start.
std::FILE* streamOf(const std::string& bytes) {
  std::FILE* stream = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::rewind(stream);
  return stream;
}

// `size` bytes of `filler` with `text` written at each of `positions`.
std::string logOf(std::size_t size, char filler, std::string_view text,
                  const std::vector<std::size_t>& positions) {
  std::string log(size, filler);
  for (const std::size_t position : positions) log.replace(position, text.size(), text);
  return log;
}

// What a binary scan visits: each occurrence of the header, one byte after
// the last, with the frameLength bytes from it ("" when the log ends first).
struct Visit {
  std::uint64_t position;
  std::string frame;
  friend bool operator==(const Visit&, const Visit&) = default;
  friend void PrintTo(const Visit& visit, std::ostream* out) {
    *out << visit.position << ": " << visit.frame.size() << " bytes";
  }
};

std::vector<Visit> visitsInWholeLog(std::string_view log, std::string_view header,
                                    std::size_t frameLength) {
  std::vector<Visit> visits;
  for (std::size_t at = log.find(header); at != std::string_view::npos;
       at = log.find(header, at + 1)) {
    const bool whole = log.size() - at >= frameLength;
    visits.push_back({at, whole ? std::string(log.substr(at, frameLength)) : ""});
  }
  return visits;
}

// The same visits through a window over `stream`, which must hold
// `logSize` bytes: all of them are read, and each read is reported. The
// window's search is find, or findHeader with `search` where it is given.
std::vector<Visit> visitsThroughWindow(std::FILE* stream, std::uint64_t logSize,
                                       std::string_view header, std::size_t frameLength,
                                       const HeaderSearch* search = nullptr) {
  std::vector<std::uint64_t> reported;
  RawLogWindow window(stream, [&](std::uint64_t total) { reported.push_back(total); });
  std::vector<Visit> visits;
  for (std::uint64_t resume = 0;;) {
    std::optional<std::uint64_t> position;
    if (search == nullptr) {
      position = window.find(header, resume);
    } else if (const std::uint64_t found = window.findHeader(*search, resume);
               found != RawLogWindow::kNoHeader) {
      position = found;
    }
    if (!position) break;
    resume = *position + 1;
    const bool whole = window.ensureLoaded(*position, frameLength);
    visits.push_back(
        {*position, whole ? std::string(window.from(*position).substr(0, frameLength)) : ""});
  }
  EXPECT_FALSE(window.failed());
  EXPECT_EQ(window.bytesRead(), logSize);
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()) &&
              std::adjacent_find(reported.begin(), reported.end()) == reported.end());
  EXPECT_EQ(reported.empty() ? 0 : reported.back(), logSize);
  return visits;
}

// What a delimited scan takes: the bytes from each header to the next
// terminator, until a header has none after it.
std::vector<std::string> framesInWholeLog(std::string_view log, std::string_view header,
                                          std::string_view terminator) {
  std::vector<std::string> frames;
  for (std::size_t at = log.find(header); at != std::string_view::npos;) {
    const std::size_t end = log.find(terminator, at);
    if (end == std::string_view::npos) break;
    frames.emplace_back(log.substr(at, end - at));
    at = log.find(header, end + terminator.size());
  }
  return frames;
}

std::vector<std::string> framesThroughWindow(std::FILE* stream, std::string_view header,
                                             std::string_view terminator) {
  RawLogWindow window(stream);
  std::vector<std::string> frames;
  for (std::uint64_t resume = 0;;) {
    const auto start = window.find(header, resume);
    if (!start) break;
    const auto end = window.find(terminator, *start, *start);
    if (!end) break;
    EXPECT_LE(window.start(), *start);
    frames.emplace_back(window.from(*start).substr(0, static_cast<std::size_t>(*end - *start)));
    resume = *end + terminator.size();
  }
  EXPECT_FALSE(window.failed());
  return frames;
}

struct VisitCase {
  const char* label;
  std::string log;
  std::string header;
  std::size_t frameLength;
  friend void PrintTo(const VisitCase& c, std::ostream* out) { *out << c.label; }
};

std::string labelOf(const ::testing::TestParamInfo<VisitCase>& info) { return info.param.label; }

// Headers and frames straddling every kind of edge the window has.
std::vector<VisitCase> visitCases() {
  const std::size_t size = 3 * kMiB + 100 * kKiB;
  const std::vector<std::size_t> ends = readEnds(size);
  std::vector<std::size_t> acrossReads;
  std::vector<std::size_t> acrossBlocks;
  for (std::size_t index = 0; const std::size_t end : ends) {
    acrossReads.push_back(end - 1 - index++ % 5);
  }
  constexpr std::size_t kBlock = RawLogWindow::kBlockSize;
  for (std::size_t end = kBlock; end < size; end += 5 * kBlock) {
    acrossBlocks.push_back(end - 3);
  }
  return {
      {"HeadersAcrossReadEnds", logOf(size, 'x', "SYNC01", acrossReads), "SYNC01", 40},
      {"HeadersAcrossBlockEnds", logOf(size, 'x', "SYNC01", acrossBlocks), "SYNC01", 27},
      {"FramesEndingAtReadEnds", logOf(size, 'x', "SYNC01", {ends[0] - 27, ends[4] - 27}), "SYNC01",
       27},
      {"StretchOfTheHeadersFirstByte", logOf(size, 'S', "SYNC01", acrossReads), "SYNC01", 40},
      {"EveryByteFF", std::string(300 * kKiB, '\xFF'), "\xFF\xFF"s, 27},
      {"FrameLongerThanSeveralReads", logOf(4 * kMiB, 'x', "SYNC01", {5, 2 * kMiB}), "SYNC01",
       3 * kMiB},
      {"LogEndsMidFrame", logOf(size, 'x', "SYNC01", {size - 10}), "SYNC01", 27},
      {"HeaderEndsTheLog", logOf(ends[0] + 6, '\0', "SYNC01", {ends[0]}), "SYNC01", 27},
      {"EmptyLog", "", "SYNC01", 27},
  };
}

class WindowVisitTest : public ::testing::TestWithParam<VisitCase> {};

TEST_P(WindowVisitTest, VisitsWhatTheWholeLogHolds) {
  const VisitCase& c = GetParam();
  std::FILE* stream = streamOf(c.log);
  EXPECT_EQ(visitsThroughWindow(stream, c.log.size(), c.header, c.frameLength),
            visitsInWholeLog(c.log, c.header, c.frameLength));
  std::fclose(stream);
  const HeaderSearch search(c.header);
  stream = streamOf(c.log);
  EXPECT_EQ(visitsThroughWindow(stream, c.log.size(), c.header, c.frameLength, &search),
            visitsInWholeLog(c.log, c.header, c.frameLength))
      << "findHeader";
  std::fclose(stream);
}

INSTANTIATE_TEST_SUITE_P(Edges, WindowVisitTest, ::testing::ValuesIn(visitCases()), labelOf);

struct FrameCase {
  const char* label;
  std::string log;
  friend void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.label; }
};

std::string frameLabelOf(const ::testing::TestParamInfo<FrameCase>& info) {
  return info.param.label;
}

std::vector<FrameCase> frameCases() {
  // Lines of every length from 8 to 99 bytes, so that frames and
  // terminators fall across each read and block end.
  std::string lines;
  for (std::size_t index = 0; lines.size() < 3 * kMiB + 100 * kKiB; ++index) {
    lines += "$WX," + std::string(index % 92, static_cast<char>('a' + index % 26)) + "\r\n";
  }
  std::string splitTerminators(3 * kMiB, 'x');
  for (const std::size_t end : readEnds(splitTerminators.size())) {
    splitTerminators.replace(end - 40, 3, "$WX");
    splitTerminators.replace(end - 1, 2, "\r\n");
  }
  return {
      {"LinesAcrossReadAndBlockEnds", lines},
      {"TerminatorSplitAcrossReads", splitTerminators},
      {"FrameLongerThanSeveralReads", "$WX" + std::string(3 * kMiB, 'x') + "\r\n$WX,1\r\n"},
      {"LogEndsMidFrame", "$WX,1\r\n$WX,2\r\n$WX,3"},
  };
}

class WindowFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(WindowFrameTest, KeepsEachFrameWhileItsEndIsSought) {
  const FrameCase& c = GetParam();
  std::FILE* stream = streamOf(c.log);
  EXPECT_EQ(framesThroughWindow(stream, "$WX", "\r\n"), framesInWholeLog(c.log, "$WX", "\r\n"));
  std::fclose(stream);
}

INSTANTIATE_TEST_SUITE_P(Edges, WindowFrameTest, ::testing::ValuesIn(frameCases()), frameLabelOf);

// A pipe hands its bytes over in pieces, whatever size the reads ask for;
// only its end may end the log.
TEST(RawLogWindowTest, LogFromAPipeArrivingInPiecesIsReadWhole) {
  int ends[2];
#if defined(_WIN32)
  ASSERT_EQ(_pipe(ends, 4096, _O_BINARY), 0);
  std::FILE* stream = _fdopen(ends[0], "rb");
#else
  ASSERT_EQ(pipe(ends), 0);
  std::FILE* stream = fdopen(ends[0], "rb");
#endif
  ASSERT_NE(stream, nullptr);
  const std::size_t size = 2 * kMiB + 5000;
  std::vector<std::size_t> positions;
  for (std::size_t at = 1000; at + 6 < size; at += 999) positions.push_back(at);
  const std::string log = logOf(size, 'x', "SYNC01", positions);
  std::thread writer([&] {
    for (std::size_t at = 0; at < log.size(); at += 777) {
      const std::size_t piece = std::min<std::size_t>(777, log.size() - at);
#if defined(_WIN32)
      _write(ends[1], log.data() + at, static_cast<unsigned>(piece));
#else
      for (std::size_t done = 0; done < piece;) {
        const auto wrote = write(ends[1], log.data() + at + done, piece - done);
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
      }
#endif
    }
#if defined(_WIN32)
    _close(ends[1]);
#else
    close(ends[1]);
#endif
  });
  const auto visits = visitsThroughWindow(stream, log.size(), "SYNC01", 30);
  // Should the window stop early, the writer must still get rid of its bytes.
  for (char rest[4096]; std::fread(rest, 1, sizeof rest, stream) > 0;) {
  }
  writer.join();
  EXPECT_EQ(visits, visitsInWholeLog(log, "SYNC01", 30));
  std::fclose(stream);
}

// A file tells its length before it is read, from wherever reading stands; a
// pipe tells nothing, and only reading it to its end does.
TEST(RawLogWindowTest, LengthOfLogComesFromTheFileWithoutReading) {
  const std::size_t size = 3 * kMiB + 7;
  std::FILE* stream = streamOf(std::string(size, 'x') + "HDR");
  RawLogWindow window(stream);
  EXPECT_EQ(window.lengthOfLog(), size + 3);
  EXPECT_EQ(window.bytesRead(), 0u);
  EXPECT_TRUE(window.ensureLoaded(0, kMiB));
  EXPECT_EQ(window.lengthOfLog(), size + 3);
  EXPECT_EQ(window.find("HDR", 0), size);
  EXPECT_EQ(window.lengthOfLog(), size + 3);
  std::fclose(stream);

  int ends[2];
#if defined(_WIN32)
  ASSERT_EQ(_pipe(ends, 4096, _O_BINARY), 0);
  std::FILE* pipeStream = _fdopen(ends[0], "rb");
  _write(ends[1], "HDR", 3);
  _close(ends[1]);
#else
  ASSERT_EQ(pipe(ends), 0);
  std::FILE* pipeStream = fdopen(ends[0], "rb");
  ASSERT_EQ(write(ends[1], "HDR", 3), 3);
  close(ends[1]);
#endif
  ASSERT_NE(pipeStream, nullptr);
  RawLogWindow fromPipe(pipeStream);
  EXPECT_FALSE(fromPipe.lengthOfLog());
  EXPECT_FALSE(fromPipe.ensureLoaded(0, 4));
  EXPECT_EQ(fromPipe.lengthOfLog(), 3u);
  std::fclose(pipeStream);
}

TEST(RawLogWindowTest, LongStretchWithoutThePatternCostsNoMemory) {
  const std::size_t stretch = std::size_t{48} << 20;
  std::FILE* stream = streamOf(std::string(stretch, 'x') + "HDR,1");
  RawLogWindow window(stream);
  EXPECT_EQ(window.find("HDR", 0), stretch);
  EXPECT_LE(window.footprint(), 4 * RawLogWindow::kChunkSize);
  std::fclose(stream);
}

TEST(RawLogWindowTest, KeepsWhatItIsAskedToKeep) {
  const std::size_t frame = std::size_t{40} << 20;
  std::FILE* stream = streamOf("HDR" + std::string(frame, 'x') + "\r\n");
  RawLogWindow window(stream);
  ASSERT_EQ(window.find("HDR", 0), 0u);
  EXPECT_EQ(window.find("\r\n", 0, 0), frame + 3);
  EXPECT_EQ(window.start(), 0u);
  EXPECT_EQ(window.from(0).substr(0, 4), "HDRx");
  std::fclose(stream);
}

TEST(RawLogWindowTest, PatternAcrossReadsIsFound) {
  // The first read is small; put the pattern across its end.
  const std::string log = std::string(RawLogWindow::kFirstRead - 1, 'x') + "HDR";
  std::FILE* stream = streamOf(log);
  RawLogWindow window(stream);
  EXPECT_EQ(window.find("HDR", 0), RawLogWindow::kFirstRead - 1);
  EXPECT_FALSE(window.find("HDR", RawLogWindow::kFirstRead));
  EXPECT_FALSE(window.failed());
  EXPECT_TRUE(window.ensureLoaded(RawLogWindow::kFirstRead - 1, 3));
  EXPECT_FALSE(window.ensureLoaded(RawLogWindow::kFirstRead - 1, 4));
  std::fclose(stream);
}

}  // namespace
}  // namespace plenvik
