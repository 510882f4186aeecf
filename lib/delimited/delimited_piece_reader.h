// Reading a delimited log in pieces that can be scanned apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "delimited/byte_set_masks.h"
#include "delimited/delimited_frame_receiver.h"
#include "delimited/delimited_scanner.h"
#include "plenvik/conversion_stats.h"
#include "plenvik/field_table.h"
#include "scan/byte_block.h"
#include "scan/read_callbacks.h"

namespace plenvik {

// Reads a log in pieces that end just after a terminator, or at the log's
// end, for formats where piecesScanApart holds: a scan of each piece apart
// gives the frames and counts of one scan of the whole log. A frame that never
// ends, or that can no longer give a line, is shortened as it is read, so
// that it costs no memory: the piece keeps what the scan needs to count it.
class PieceReader {
 public:
  PieceReader(std::FILE* stream, const DelimitedFrameFormat& format, std::size_t pieceSize,
              ByteScanKernel kernel, const ReadCallbacks& reads);

  // The next piece into `piece`; false when the log has no more bytes or
  // reading failed.
  bool next(ByteBlock& piece);

  // What the scan would have counted of frames that the last piece no longer
  // holds.
  const ConversionStats& passedOver() const { return passedOver_; }

  // Where the last piece's bytes lie in the log.
  const LogPositions& positions() const { return positions_; }

  bool ended() const { return ended_ && carry_.size() == 0; }
  bool failed() const { return failed_; }
  std::uint64_t bytesRead() const { return bytesRead_; }

 private:
  // How many bytes the next read asks for.
  std::size_t readSize() const;
  // Whether the frame open at the front of `piece`, whose terminator begins
  // at `frameEnd`, gives no line for a reason the scan can no longer see in
  // the bytes kept of it; if so, counts it as the scan would.
  bool passOverOpenFrame(const ByteBlock& piece, std::size_t frameEnd);

  // Drops the first `length` bytes of `piece`, at or after its last cut.
  void dropFront(ByteBlock& piece, std::size_t length);

  // Where the byte at `offset` of `piece` lies in the log, for an offset at
  // or after the piece's last cut: the bytes from there on are the last read.
  std::uint64_t logPosition(const ByteBlock& piece, std::size_t offset) const {
    return bytesRead_ - (piece.size() - offset);
  }

  void read(ByteBlock& piece);

  // The end of the last terminator in `bytes` that begins at or after
  // `from`; 0 when there is none. Looks back from the end over a line or so,
  // then forwards with the fast search, so that long stretches without a
  // terminator cost little.
  std::size_t lastTerminatorEnd(std::string_view bytes, std::size_t from) const;

  // In a stretch without a terminator, nothing before the first header gives
  // a frame or a count: drops those bytes, so that such a stretch costs no
  // memory. True when a header is kept at the front; its frame then needs
  // every byte up to its terminator.
  bool dropUpToHeader(ByteBlock& piece) const;

  // What the scan will make of the frame that a piece holds open at its
  // front, from the bytes up to `examined`.
  struct OpenFrame {
    std::size_t examined = 0;
    std::size_t delimiters = 0;  // all of them, as the scan counts them for its counts
    bool blankOrTab = false;
    bool lineBreak = false;  // a CR or LF that is no part of a terminator
    bool textEnded = false;  // by a zero byte at textEnd
    std::size_t textEnd = 0;
    std::size_t headerDelimiters = 0;
    // Too long, or with a line break: what else it holds no longer matters,
    // and only its header and the bytes that may begin its terminator are
    // kept.
    bool passedOver = false;

    // Past the last field allowed, delimiters are text of that field.
    bool cannotGiveALine(std::size_t expectedFields) const {
      const std::size_t fields = std::min(delimiters, kMaxFields);
      return blankOrTab || fields > expectedFields || (textEnded && fields != expectedFields);
    }
  };

  static constexpr std::array<unsigned char, 5> kTextStops{' ', '\t', '\0', '\r', '\n'};
  static constexpr std::size_t kMaxFields = kMaxFieldRecords - 1;
  static constexpr std::size_t kBatchBlocks = 64;

  // Follows the frame open at the front of `piece` (from its header on) as
  // the scan would, over the bytes that cannot be the start of a terminator
  // cut off by the piece's end, nor a CR that such a terminator leaves out.
  // The piece holds no terminator, so every other CR or LF is a line break.
  void examineOpenFrame(ByteBlock& piece);

  // Where the piece holds a frame open at its front that can no longer give a
  // line, or whose text a zero byte has ended, drops the frame's bytes that
  // the scan no longer needs: in their place stand as many delimiters as
  // they held, or a blank, and the zero byte, so that the scan counts the
  // frame as before. A frame that never ends then costs no memory.
  void shortenOpenFrame(ByteBlock& piece);

  std::FILE* stream_;
  const DelimitedFrameFormat& format_;
  std::string_view header_;
  std::string_view terminator_;
  std::size_t pieceSize_;
  const ReadCallbacks& reads_;
  ByteSetMasks delimiterMasks_;
  ByteSetMasks stopMasks_;
  std::array<std::uint64_t, kBatchBlocks> delimiterBatch_{};
  std::array<std::uint64_t, kBatchBlocks> stopBatch_{};
  std::array<char, 3> standInBytes_;
  OpenFrame openFrame_;
  ByteBlock carry_;               // read after the last piece's end
  std::uint64_t carryStart_ = 0;  // where carry_ begins in the log
  LogPositions positions_;
  ConversionStats passedOver_;  // of the last piece
  std::uint64_t bytesRead_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace plenvik
