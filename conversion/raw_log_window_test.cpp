/*
 * Checks that the window reports patterns at their absolute offsets in the stream and holds on
 * only to the bytes it must. Each test drives one window over a temporary file whose layout gives
 * the expected offsets.
 */
#include "raw_log_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace plenvik {
namespace {

// A stream holding `bytes`, read from its start.
std::FILE* streamOf(const std::string& bytes) {
  // The file is deleted when the test closes the stream.
  std::FILE* stream = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::rewind(stream);
  return stream;
}

TEST(RawLogWindowTest, LongStretchWithoutThePatternCostsNoMemory) {
  const std::size_t stretch = std::size_t{48} << 20;
  std::FILE* stream = streamOf(std::string(stretch, 'x') + "HDR,1");
  RawLogWindow window(stream);
  // With no keepFrom, each further read keeps only the last two bytes, one less than the pattern's
  // length.
  EXPECT_EQ(window.find("HDR", 0), stretch);
  EXPECT_LE(window.footprint(), 4 * RawLogWindow::kChunkSize);
  std::fclose(stream);
}

TEST(RawLogWindowTest, KeepsWhatItIsAskedToKeep) {
  const std::size_t frame = std::size_t{40} << 20;
  std::FILE* stream = streamOf("HDR" + std::string(frame, 'x') + "\r\n");
  RawLogWindow window(stream);
  ASSERT_EQ(window.find("HDR", 0), 0u);
  // Keeping from 0 forces the buffer to grow over the whole frame; the 3 is the length of "HDR".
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
  // The log ends three bytes after this position, so a fourth cannot be loaded.
  EXPECT_FALSE(window.ensureLoaded(RawLogWindow::kFirstRead - 1, 4));
  std::fclose(stream);
}

}  // namespace
}  // namespace plenvik
