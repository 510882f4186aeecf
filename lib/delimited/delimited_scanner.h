// The scan for delimited-text frames over log bytes held in memory, fed one
// stretch at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "delimited/byte_set_masks.h"
#include "delimited/delimited_frame_receiver.h"
#include "plenvik/conversion_stats.h"

namespace plenvik {

// What makes a delimited frame. `header` and `terminator` are not empty.
struct DelimitedFrameFormat {
  std::string_view header;
  std::string_view terminator;
  char delimiter = ',';
  std::size_t expectedFields = 0;
  // A CR just before the terminator is not part of the frame.
  bool carriageReturnLeftOut = false;
  // A longer frame, from its header's first byte to its terminator, gives no
  // line and is counted as too long; it is not held in memory.
  std::uint64_t maxFrameLength = kMaxFrameLength;
};

// How the scanner walks a log. Both give the same frames and counts.
enum class DelimitedScanPath : std::uint8_t {
  // Each frame whole, from its header to its terminator, where the format
  // allows it (see DelimitedScanner); otherwise kMaskBits.
  kWholeFrames,
  // Every byte that matters, one mask bit after another.
  kMaskBits,
};

// The kernel for the masks, and the path.
struct DelimitedScanMethod {
  ByteScanKernel kernel = fastestByteScanKernel();
  DelimitedScanPath path = DelimitedScanPath::kWholeFrames;
};

// Finds frames as convertDelimitedFrames describes them: a frame begins at an
// occurrence of `header` and ends at the first `terminator` at or after its
// first byte; the scan for the next header resumes after that terminator. Each
// frame's bytes are read once, 64 at a time, and come out as mask bits.
//
// Along kMaskBits, the bytes that matter (the header's and terminator's first
// bytes, the delimiter, blank, tab, zero byte and exponent marks) are looked at
// one by one. Along kWholeFrames, a frame's masks are only counted: its
// delimiters, and whether it holds a blank, tab, zero byte or exponent mark at
// all; only fields that do not begin with a non-zero digit are read, and the
// frame goes to the receiver as one text. A frame with any of those bytes is
// looked at byte by byte. That path needs a format whose header holds no
// delimiter, blank, tab, zero byte or terminator start, and whose delimiter
// and terminator start are none of those, nor a digit or sign.
//
// A frame gives no line when it is longer than the format's maxFrameLength,
// when its text (up to any zero byte) holds a CR or LF other than its
// terminator (with carriageReturnLeftOut, other than a CR just before it), a
// blank or a tab, or a wrong number of fields; it is counted by the first of
// those reasons that holds, in that order, and its number of fields by all its
// delimiters.
//
// A frame that can no longer give a line (one of those reasons known before
// its terminator, or a text that a zero byte ended with a wrong number of
// fields) is followed only for its counts: its bytes need not be kept. Of a
// frame whose text a zero byte ended with the right number of fields, the
// scanner keeps that text itself, so the bytes after it need not be kept
// either. Any other frame's bytes are needed until its terminator comes.
//
// Hands accepted frames to `sink` (lines or rows) and counts what it finds into `stats`; keeps
// references to the sink, the stats and the format's texts.
class DelimitedScanner {
 public:
  DelimitedScanner(const DelimitedFrameFormat& format, DelimitedScanMethod method,
                   DelimitedFrameReceiver& sink, ConversionStats& stats);

  // A receiver that fails ends the scan too; its caller asks the receiver.
  enum class Step {
    kNeedMore,  // every frame in the bytes was handled; more bytes may give more
    kEnded,     // the scan is over: no more frames can come, or none are wanted
  };

  // Goes on with `bytes`, the log from absolute position `start` on, which
  // must hold every byte from keepFrom() that the last call was given (the
  // first call: from position 0). `logEnded` says that no bytes follow them;
  // then the result is never kNeedMore.
  Step scan(std::string_view bytes, std::uint64_t start, bool logEnded);

  // The first position that the bytes of the next call must still hold.
  std::uint64_t keepFrom() const {
    return inFrame_ && !textHeld_ && !frameCannotGiveALine() ? frameStart_ : resumeAt_;
  }

 private:
  static constexpr std::size_t kBatchBlocks = 64;
  static constexpr std::size_t kNoTextEnd = SIZE_MAX;
  static constexpr std::size_t kFrameBatchBlocks = 32;
  // A short frame's bytes after its header lie in two windows of 64 bytes,
  // which three blocks hold.
  static constexpr std::size_t kShortFrameBlocks = 3;
  static constexpr std::size_t kShortFrameReach = 128;
  static constexpr std::size_t kNotShort = SIZE_MAX;

  // Where the bytes of one frame were found to end.
  struct FrameExtent {
    bool complete = false;  // its terminator is in the bytes
    std::size_t end = 0;    // where its terminator begins
    std::size_t delimiters = 0;
    std::size_t firstDelimiter = 0;  // when there are any
    // Blanks, tabs, zero bytes, exponent marks, CRs and LFs in its text.
    std::size_t specials = 0;
  };

  Step scanMaskBits(std::string_view bytes, std::uint64_t start, bool logEnded, bool stopAfterFrame,
                    bool& stoppedAfterFrame);
  Step scanWholeFrames(std::string_view bytes, std::uint64_t start, bool logEnded);
  // The frame whose bytes after the header begin at `from`; notes the
  // delimiters that open a field that may read as zero in openFields_.
  FrameExtent measureFrame(const char* data, std::size_t size, std::size_t from);
  // The masks of the block at `blockStart` (a multiple of the block size) of
  // the `size` bytes at `data`, made once for the frames that share it.
  const FrameByteMasks& blockMasksAt(const char* data, std::size_t size, std::size_t blockStart);
  // The masks of the kShortFrameBlocks blocks from `blockStart` (a multiple
  // of the block size), which the bytes must hold whole, with the look-ahead.
  const FrameByteMasks* blockMasksFrom(const char* data, std::size_t size, std::size_t blockStart);
  // The frame whose header begins at `begin` when its bytes after the header
  // lie within kShortFrameReach bytes and it gives a line with no byte that
  // needs a closer look: hands it on and returns where its terminator
  // begins. Any other frame is left to measureFrame and wholeFrame: returns
  // kNotShort, having counted and handed on nothing.
  std::size_t shortFrame(const char* data, std::size_t size, std::size_t begin,
                         std::uint64_t start);
  // The frame at `begin` of the `size` bytes at `data`, measured.
  void wholeFrame(const char* data, std::size_t size, std::size_t begin, std::uint64_t start,
                  const FrameExtent& frame);
  void startFrame(std::uint64_t position);
  // Notes what a byte of class `byteClass` at `offset` in the open frame's
  // text means for it (the text before any zero byte).
  void noteFrameByte(unsigned char byteClass, std::size_t offset);
  // Ends the open frame, `length` bytes long; `frame` is where its bytes
  // are when they are still needed (see openFrameBytes).
  void frameEnded(const char* frame, std::size_t length);
  bool frameCannotGiveALine() const;
  // The open frame's bytes, whose first byte is at `frameStart` in `data`,
  // as far as they are still needed: null when the frame cannot give a line.
  const char* openFrameBytes(const char* data, std::size_t frameStart) const;
  // Before the bytes of the open frame may be dropped: keeps its text when a
  // zero byte ended it and it can still give a line.
  void holdFrameText(const char* data, std::size_t frameStart);

  std::string_view header_;
  std::string_view terminator_;
  std::size_t expectedFields_;
  DelimitedFrameReceiver& sink_;
  ConversionStats& stats_;
  std::array<unsigned char, 256> classes_{};
  ByteSetMasks masks_;
  std::array<std::uint64_t, kBatchBlocks> batch_{};
  char delimiter_;
  bool carriageReturnLeftOut_;
  std::uint64_t maxFrameLength_;
  bool wholeFrames_;
  FrameMaskFinder frameMasks_;
  std::vector<std::size_t> openFields_;
  std::vector<std::string_view> zeroFields_;
  std::array<std::string_view, kShortFrameReach> shortZeroFields_{};
  // The masks of the blocks of [maskedFrom_, maskedFrom_ + maskedBytes_) of
  // the bytes of this scanWholeFrames call, made a batch at a time.
  std::size_t maskedFrom_ = 0;
  std::size_t maskedBytes_ = 0;
  std::array<FrameByteMasks, kFrameBatchBlocks> frameBatch_{};

  std::uint64_t resumeAt_ = 0;  // the next byte to look at
  bool inFrame_ = false;
  std::uint64_t frameStart_ = 0;
  // The frame so far: offsets from its start.
  std::size_t textEnd_ = kNoTextEnd;  // the first zero byte
  bool blankOrTab_ = false;
  bool lineBreak_ = false;
  bool exponentMark_ = false;
  std::vector<std::size_t> delimiters_;  // the first kMaxFields
  std::size_t delimitersSeen_ = 0;       // all of them
  bool textHeld_ = false;                // heldText_ holds the frame's text
  std::string heldText_;
  std::vector<DelimitedField> fields_;
};

}  // namespace plenvik
