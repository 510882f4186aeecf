#include "delimited/delimited_piece_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "scan/find_pattern.h"

namespace plenvik {

PieceReader::PieceReader(std::FILE* stream, const DelimitedFrameFormat& format,
                         std::size_t pieceSize, ByteScanKernel kernel, const ReadCallbacks& reads)
    : stream_(stream),
      format_(format),
      header_(format.header),
      terminator_(format.terminator),
      pieceSize_(pieceSize),
      reads_(reads),
      delimiterMasks_(std::span(reinterpret_cast<const unsigned char*>(&format.delimiter), 1),
                      kernel),
      stopMasks_(std::span(kTextStops), kernel),
      standInBytes_{format.delimiter, ' ', '\0'} {}

bool PieceReader::next(ByteBlock& piece) {
  piece.shrinkTo(0);
  // Room for a piece and what the last one left over, made once per job:
  // fresh pages cost more to fault in than the scan of what is read into
  // them. The log's first read is short (readSize), and so is its room.
  piece.reserveMore(carry_.size() + (bytesRead_ == 0 ? readSize() : 2 * pieceSize_));
  positions_ = LogPositions{carry_.size() > 0 ? carryStart_ : bytesRead_};
  passedOver_ = ConversionStats();
  if (carry_.size() > 0) {
    std::memcpy(piece.reserveMore(carry_.size()), carry_.data(), carry_.size());
    piece.grew(carry_.size());
    carry_.shrinkTo(0);
  }
  bool frameOpen = false;  // the piece begins with a header still waiting for its terminator
  openFrame_ = OpenFrame();
  for (;;) {
    // A terminator found now cannot end inside what was searched before.
    const std::size_t searchFrom =
        piece.size() >= terminator_.size() ? piece.size() - terminator_.size() + 1 : 0;
    if (!ended_ && !failed_) read(piece);
    if (failed_) return false;
    if (ended_) {
      // The rest of the log, however it ends.
      if (frameOpen) {
        const auto found = findPattern(piece.view().substr(searchFrom), terminator_);
        if (found && passOverOpenFrame(piece, searchFrom + *found)) {
          dropFront(piece, searchFrom + *found + terminator_.size());
        } else if (!found && openFrame_.passedOver) {
          // No terminator after all: its header alone tells the scan so.
          piece.shrinkTo(header_.size());
        }
      }
      return piece.size() > 0 || passedOver_.framesTooLong + passedOver_.framesWithLineBreak > 0;
    }
    if (const std::size_t cut = lastTerminatorEnd(piece.view(), searchFrom); cut > 0) {
      // The open frame ends at the first terminator, in what was just read.
      const std::size_t frameEnd =
          frameOpen ? searchFrom + *findPattern(piece.view().substr(searchFrom), terminator_) : 0;
      const std::size_t dropped =
          frameOpen && passOverOpenFrame(piece, frameEnd) ? frameEnd + terminator_.size() : 0;
      const std::size_t rest = piece.size() - cut;
      if (rest > 0) {
        std::memcpy(carry_.reserveMore(rest), piece.data() + cut, rest);
        carry_.grew(rest);
        carryStart_ = dropped > 0 ? logPosition(piece, cut) : positions_.inLog(cut);
      }
      if (dropped > 0) dropFront(piece, dropped);
      piece.shrinkTo(cut - dropped);
      return true;
    }
    if (!frameOpen) {
      const std::size_t before = piece.size();
      frameOpen = dropUpToHeader(piece);
      positions_.start += before - piece.size();
    }
    if (frameOpen) shortenOpenFrame(piece);
  }
}

bool PieceReader::passOverOpenFrame(const ByteBlock& piece, std::size_t frameEnd) {
  if (logPosition(piece, frameEnd) - positions_.start > format_.maxFrameLength) {
    ++passedOver_.framesTooLong;
    return true;
  }
  if (openFrame_.lineBreak) {
    ++passedOver_.framesWithLineBreak;
    return true;
  }
  return false;
}

void PieceReader::dropFront(ByteBlock& piece, std::size_t length) {
  positions_ = LogPositions{logPosition(piece, length)};
  std::memmove(piece.data(), piece.data() + length, piece.size() - length);
  piece.shrinkTo(piece.size() - length);
}

std::size_t PieceReader::readSize() const {
  // Most logs that a fuzzer or a test makes fit in the first read, and then
  // cost no more memory than they need.
  constexpr std::size_t kFirstReadSize = std::size_t{16} << 10;
  return bytesRead_ == 0 ? std::min(pieceSize_, kFirstReadSize) : pieceSize_;
}

void PieceReader::read(ByteBlock& piece) {
  const std::size_t size = readSize();
  char* const room = piece.reserveMore(size);
  const std::size_t got = std::fread(room, 1, size, stream_);
  piece.grew(got);
  bytesRead_ += got;
  if (reads_.onBytesRead && got > 0) reads_.onBytesRead(bytesRead_);
  if (reads_.stopRequested && reads_.stopRequested()) {
    failed_ = true;
    return;
  }
  if (got < size) {
    if (std::ferror(stream_)) {
      failed_ = true;
    } else {
      ended_ = true;
    }
  }
}

std::size_t PieceReader::lastTerminatorEnd(std::string_view bytes, std::size_t from) const {
  if (bytes.size() < terminator_.size() || from > bytes.size() - terminator_.size()) return 0;
  constexpr std::size_t kLookBack = 4096;
  const std::size_t lastStart = bytes.size() - terminator_.size();
  const std::size_t backFloor = std::max(from, lastStart > kLookBack ? lastStart - kLookBack : 0);
  for (std::size_t at = lastStart + 1; at-- > backFloor;) {
    if (bytes[at] == terminator_.front() &&
        bytes.compare(at, terminator_.size(), terminator_) == 0) {
      return at + terminator_.size();
    }
  }
  std::size_t end = 0;
  for (std::size_t at = from; at < backFloor + terminator_.size() - 1;) {
    const auto found =
        findPattern(bytes.substr(at, backFloor + terminator_.size() - 1 - at), terminator_);
    if (!found) break;
    end = at + *found + terminator_.size();
    at = end;
  }
  return end;
}

bool PieceReader::dropUpToHeader(ByteBlock& piece) const {
  const auto found = findPattern(piece.view(), header_);
  const std::size_t keep =
      found ? piece.size() - *found : std::min(piece.size(), header_.size() - 1);
  if (keep > 0) std::memmove(piece.data(), piece.data() + piece.size() - keep, keep);
  piece.shrinkTo(keep);
  return found.has_value();
}

void PieceReader::examineOpenFrame(ByteBlock& piece) {
  OpenFrame& frame = openFrame_;
  const std::size_t undecided =
      std::max<std::size_t>(terminator_.size() - 1, format_.carriageReturnLeftOut ? 1 : 0);
  const std::size_t until = piece.size() - std::min(piece.size(), undecided);
  const char* const bytes = piece.data();
  if (frame.examined == 0) {
    frame.headerDelimiters =
        static_cast<std::size_t>(std::count(header_.begin(), header_.end(), format_.delimiter));
  }
  constexpr std::size_t kBlock = ByteSetMasks::kBlockSize;
  for (std::size_t at = frame.examined; at < until && !frame.lineBreak && !frame.textEnded;) {
    const std::size_t length = std::min(until - at, kBatchBlocks * kBlock);
    const std::size_t blocks = length / kBlock;
    const std::size_t tail = length % kBlock;
    delimiterMasks_.blockMasks(bytes + at, blocks, delimiterBatch_.data());
    stopMasks_.blockMasks(bytes + at, blocks, stopBatch_.data());
    if (tail > 0) {
      delimiterBatch_[blocks] = delimiterMasks_.tailMask(bytes + at + blocks * kBlock, tail);
      stopBatch_[blocks] = stopMasks_.tailMask(bytes + at + blocks * kBlock, tail);
    }
    for (std::size_t block = 0; block < blocks + (tail > 0 ? 1 : 0); ++block) {
      std::uint64_t delimiters = delimiterBatch_[block];
      // Past a blank or tab only a line break or the text's end still
      // matters.
      for (std::uint64_t stops = stopBatch_[block]; stops != 0; stops &= stops - 1) {
        const auto offset = static_cast<std::size_t>(std::countr_zero(stops));
        const std::size_t stop = at + block * kBlock + offset;
        if (bytes[stop] == ' ' || bytes[stop] == '\t') {
          frame.blankOrTab = true;
          continue;
        }
        delimiters &= (std::uint64_t{1} << offset) - 1;
        frame.textEnded = bytes[stop] == '\0';
        frame.lineBreak = !frame.textEnded;
        frame.textEnd = stop;
        break;
      }
      frame.delimiters += static_cast<std::size_t>(std::popcount(delimiters));
      if (frame.lineBreak || frame.textEnded) break;
    }
    at += length;
  }
  frame.examined = std::max(frame.examined, until);
}

void PieceReader::shortenOpenFrame(ByteBlock& piece) {
  OpenFrame& frame = openFrame_;
  // Whatever else the frame holds, it cannot give a line once it is longer
  // than a frame may be (its terminator may begin in its last bytes) or
  // holds a line break.
  const std::size_t undecided = terminator_.size() - 1;
  if (!frame.passedOver && bytesRead_ - positions_.start > format_.maxFrameLength + undecided) {
    frame.passedOver = true;
  }
  if (frame.passedOver) {
    // The header, and the bytes that may begin the terminator.
    const std::size_t keep = std::min(piece.size(), header_.size() + undecided);
    const std::size_t tail = std::min(piece.size() - header_.size(), undecided);
    std::memmove(piece.data() + header_.size(), piece.data() + piece.size() - tail, tail);
    piece.shrinkTo(keep);
    positions_.cutAt = header_.size();
    positions_.removed = bytesRead_ - positions_.start - piece.size();
    return;
  }
  // A terminator that holds a byte of the stand-in could begin or end in
  // it: such a frame is kept as it is.
  if (terminator_.find_first_of(std::string_view(standInBytes_.data(), standInBytes_.size())) !=
      std::string_view::npos) {
    return;
  }
  examineOpenFrame(piece);
  if (frame.lineBreak) {
    frame.passedOver = true;
    shortenOpenFrame(piece);
    return;
  }
  const bool cannotGiveALine = frame.cannotGiveALine(format_.expectedFields);
  if (!cannotGiveALine && !frame.textEnded) return;  // every byte may still be needed
  // The header's own delimiters stay where they are; the scan counts them
  // too.
  const std::size_t standInDelimiters =
      frame.blankOrTab ? 0 : frame.delimiters - frame.headerDelimiters;
  std::size_t keep = frame.textEnd + 1;  // the text and its zero byte
  if (cannotGiveALine) {
    // The zero byte too, so that no line break after it counts.
    keep = header_.size() + (frame.blankOrTab ? 1 : standInDelimiters) + (frame.textEnded ? 1 : 0);
  }
  if (keep >= frame.examined) return;
  char* const bytes = piece.data();
  if (cannotGiveALine) {
    if (frame.blankOrTab) {
      bytes[header_.size()] = ' ';
    } else {
      std::memset(bytes + header_.size(), format_.delimiter, standInDelimiters);
    }
    if (frame.textEnded) bytes[keep - 1] = '\0';
  }
  const std::size_t rest = piece.size() - frame.examined;
  std::memmove(bytes + keep, bytes + frame.examined, rest);
  piece.shrinkTo(keep + rest);
  // The frame keeps its header where it is; what follows it moves back.
  positions_.cutAt = std::min<std::uint64_t>(positions_.cutAt, keep);
  positions_.removed += frame.examined - keep;
  frame.examined = keep;
  frame.textEnd = keep - 1;
}

}  // namespace plenvik
