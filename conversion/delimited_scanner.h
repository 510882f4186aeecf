// The scan for delimited-text frames over log bytes held in memory, fed one
// stretch at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "byte_set_masks.h"
#include "conversion_stats.h"
#include "frame_sink.h"

namespace plenvik {

// What makes a delimited frame. `header` and `terminator` are not empty.
struct DelimitedFrameFormat {
  std::string_view header;
  std::string_view terminator;
  char delimiter = ',';
  std::size_t expectedFields = 0;
};

// Finds frames as convertDelimitedFrames describes them: a frame begins at an
// occurrence of `header` and ends at the first `terminator` at or after its
// first byte; the scan for the next header resumes after that terminator. Each
// frame's bytes are read once, 64 at a time: the bytes that matter (the
// header's and terminator's first bytes, the delimiter, blank, tab, zero byte
// and exponent marks) come out as mask bits, and only those bytes are looked
// at one by one. Hands accepted frames to `sink` and counts what it finds into
// `stats`; keeps references to the sink, the stats and the format's texts.
class DelimitedScanner {
 public:
  DelimitedScanner(const DelimitedFrameFormat& format, ByteScanKernel kernel, FrameSink& sink,
                   ConversionStats& stats);

  enum class Step {
    kNeedMore,    // every frame in the bytes was handled; more bytes may give more
    kEnded,       // the scan is over: no more frames can come
    kSinkFailed,  // the sink failed; the scan stopped
  };

  // Goes on with `bytes`, the log from absolute position `start` on, which
  // must hold every byte from keepFrom() that the last call was given (the
  // first call: from position 0). `logEnded` says that no bytes follow them;
  // then the result is never kNeedMore.
  Step scan(std::string_view bytes, std::uint64_t start, bool logEnded);

  // The first position that the bytes of the next call must still hold.
  std::uint64_t keepFrom() const { return inFrame_ ? frameStart_ : resumeAt_; }

 private:
  static constexpr std::size_t kBatchBlocks = 64;
  static constexpr std::size_t kNoTextEnd = SIZE_MAX;

  void startFrame(std::uint64_t position);
  void frameEnded(const char* frame, std::size_t length);

  std::string_view header_;
  std::string_view terminator_;
  std::size_t expectedFields_;
  FrameSink& sink_;
  ConversionStats& stats_;
  std::array<unsigned char, 256> classes_{};
  ByteSetMasks masks_;
  std::array<std::uint64_t, kBatchBlocks> batch_{};

  std::uint64_t resumeAt_ = 0;  // the next byte to look at
  bool inFrame_ = false;
  std::uint64_t frameStart_ = 0;
  // The frame so far: offsets from its start.
  std::size_t textEnd_ = kNoTextEnd;  // the first zero byte
  bool blankOrTab_ = false;
  bool exponentMark_ = false;
  std::vector<std::size_t> delimiters_;
  std::vector<DelimitedField> fields_;
};

}  // namespace plenvik
