#include "delimited/delimited_pieces.h"

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "delimited/byte_set_masks.h"
#include "delimited/delimited_lines.h"
#include "delimited/delimited_rows.h"
#include "plenvik/field_table.h"
#include "scan/find_pattern.h"

namespace plenvik {

namespace {

// A growable block of bytes that, unlike a std::string, is not cleared when
// it grows: every byte is written before it is read.
class ByteBlock {
 public:
  char* data() { return bytes_.get(); }
  std::size_t size() const { return size_; }
  std::string_view view() const { return std::string_view(bytes_.get(), size_); }

  // Room for `extra` more bytes after size(), keeping the content.
  char* reserveMore(std::size_t extra) {
    if (capacity_ - size_ < extra) {
      const std::size_t capacity = std::max(capacity_ * 2, size_ + extra);
      std::unique_ptr<char[]> grown(new char[capacity]);
      if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
      bytes_ = std::move(grown);
      capacity_ = capacity;
    }
    return bytes_.get() + size_;
  }
  void grew(std::size_t length) { size_ += length; }
  void shrinkTo(std::size_t size) { size_ = size; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// The column-text lines of one piece.
class PieceLines final : public DelimitedFrameReceiver {
 public:
  explicit PieceLines(ByteBlock& lines) : lines_(lines) {}
  void delimitedFrame(std::span<const DelimitedField> fields, std::uint64_t) override {
    lines_.grew(writeDelimitedLine(fields, lines_.reserveMore(longestDelimitedLine(fields))));
  }
  void delimitedText(const DelimitedFrameText& frame, std::uint64_t) override {
    lines_.grew(writeDelimitedLine(frame, lines_.reserveMore(longestDelimitedLine(frame))));
  }
  bool failed() const override { return false; }

 private:
  ByteBlock& lines_;
};

// Reads the log in pieces that end just after a terminator, or at the log's
// end.
class PieceReader {
 public:
  PieceReader(std::FILE* stream, const DelimitedFrameFormat& format, std::size_t pieceSize,
              ByteScanKernel kernel, const ReadCallbacks& reads)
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

  // The next piece into `piece`; false when the log has no more bytes or
  // reading failed.
  bool next(ByteBlock& piece) {
    piece.shrinkTo(0);
    // Room for a piece and what the last one left over, made once per job:
    // fresh pages cost more to fault in than the scan of what is read into
    // them.
    piece.reserveMore(carry_.size() + 2 * pieceSize_);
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

  // What the scan would have counted of frames that the last piece no longer
  // holds.
  const ConversionStats& passedOver() const { return passedOver_; }

  // Where the last piece's bytes lie in the log.
  const LogPositions& positions() const { return positions_; }

  // Whether the frame open at the front of `piece`, whose terminator begins
  // at `frameEnd`, gives no line for a reason the scan can no longer see in
  // the bytes kept of it; if so, counts it as the scan would.
  bool passOverOpenFrame(const ByteBlock& piece, std::size_t frameEnd) {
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

  // Drops the first `length` bytes of `piece`, at or after its last cut.
  void dropFront(ByteBlock& piece, std::size_t length) {
    positions_ = LogPositions{logPosition(piece, length)};
    std::memmove(piece.data(), piece.data() + length, piece.size() - length);
    piece.shrinkTo(piece.size() - length);
  }

  // Where the byte at `offset` of `piece` lies in the log, for an offset at
  // or after the piece's last cut: the bytes from there on are the last read.
  std::uint64_t logPosition(const ByteBlock& piece, std::size_t offset) const {
    return bytesRead_ - (piece.size() - offset);
  }

  bool ended() const { return ended_ && carry_.size() == 0; }
  bool failed() const { return failed_; }
  std::uint64_t bytesRead() const { return bytesRead_; }

 private:
  void read(ByteBlock& piece) {
    char* const room = piece.reserveMore(pieceSize_);
    const std::size_t got = std::fread(room, 1, pieceSize_, stream_);
    piece.grew(got);
    bytesRead_ += got;
    if (reads_.onBytesRead && got > 0) reads_.onBytesRead(bytesRead_);
    if (reads_.stopRequested && reads_.stopRequested()) {
      failed_ = true;
      return;
    }
    if (got < pieceSize_) {
      if (std::ferror(stream_)) {
        failed_ = true;
      } else {
        ended_ = true;
      }
    }
  }

  // The end of the last terminator in `bytes` that begins at or after
  // `from`; 0 when there is none. Looks back from the end over a line or so,
  // then forwards with the fast search, so that long stretches without a
  // terminator cost little.
  std::size_t lastTerminatorEnd(std::string_view bytes, std::size_t from) const {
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

  // In a stretch without a terminator, nothing before the first header gives
  // a frame or a count: drops those bytes, so that such a stretch costs no
  // memory. True when a header is kept at the front; its frame then needs
  // every byte up to its terminator.
  bool dropUpToHeader(ByteBlock& piece) const {
    const auto found = findPattern(piece.view(), header_);
    const std::size_t keep =
        found ? piece.size() - *found : std::min(piece.size(), header_.size() - 1);
    if (keep > 0) std::memmove(piece.data(), piece.data() + piece.size() - keep, keep);
    piece.shrinkTo(keep);
    return found.has_value();
  }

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
  void examineOpenFrame(ByteBlock& piece) {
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

  // Where the piece holds a frame open at its front that can no longer give a
  // line, or whose text a zero byte has ended, drops the frame's bytes that
  // the scan no longer needs: in their place stand as many delimiters as
  // they held, or a blank, and the zero byte, so that the scan counts the
  // frame as before. A frame that never ends then costs no memory.
  void shortenOpenFrame(ByteBlock& piece) {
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
      keep =
          header_.size() + (frame.blankOrTab ? 1 : standInDelimiters) + (frame.textEnded ? 1 : 0);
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

// Rows of a piece go into blocks of about this size.
constexpr std::size_t kPieceRowBytes = std::size_t{1} << 20;

// One worker's piece: its bytes, then its lines or rows, and its counts. A
// worker keeps its job for every piece it takes, so that the blocks are not
// given back to the system and faulted in again for every piece.
struct PieceJob {
  ByteBlock bytes;
  LogPositions positions;  // where the bytes lie in the log
  ByteBlock lines;
  std::vector<RowBlock> rows;   // the piece's rows, in order
  std::vector<RowBlock> spare;  // empty blocks to fill again
  ConversionStats stats;
  bool outOfMemory = false;

  RowBlock emptyRowBlock(const Description& description) {
    if (spare.empty()) {
      return RowBlock(description, RowBlock::rowsFor(description, kPieceRowBytes, 1));
    }
    RowBlock block = std::move(spare.back());
    spare.pop_back();
    block.clear();
    return block;
  }
  void clear() {
    lines.shrinkTo(0);
    for (RowBlock& block : rows) spare.push_back(std::move(block));
    rows.clear();
    stats = ConversionStats();
  }
};

// Where a piece's frames go: lines when the sink takes them, else rows of
// `description`.
struct PieceOutput {
  const Description& description;
  bool lines;
};

void scanPiece(PieceJob& job, const DelimitedFrameFormat& format, DelimitedScanMethod method,
               const PieceOutput& output) noexcept {
  try {
    // No frame crosses the piece's end, so the piece's end is the log's end
    // for the scan.
    if (output.lines) {
      // Lines are about as long as the piece; made once per job, as its bytes.
      job.lines.reserveMore(job.bytes.size() + job.bytes.size() / 2);
      PieceLines lines(job.lines);
      DelimitedScanner scanner(format, method, lines, job.stats);
      scanner.scan(job.bytes.view(), 0, true);
      return;
    }
    RowBlock current = job.emptyRowBlock(output.description);
    const auto keepFull = [&](RowBlock& full) {
      job.rows.push_back(std::move(full));
      full = job.emptyRowBlock(output.description);
    };
    DelimitedRowWriter rows(current, keepFull, nullptr, job.positions);
    DelimitedScanner scanner(format, method, rows, job.stats);
    scanner.scan(job.bytes.view(), 0, true);
    job.rows.push_back(std::move(current));
  } catch (...) {
    // Only memory can run out here; nothing may leave a thread.
    job.outOfMemory = true;
  }
}

// Hands the piece's output to the sink.
void writePiece(const PieceJob& job, FrameSink& sink, LineOutput* lines) {
  if (lines != nullptr) {
    lines->write(job.lines.view());
    return;
  }
  for (const RowBlock& block : job.rows) {
    if (sink.failed()) return;
    if (block.rows() > 0) sink.rows(block);
  }
}

}  // namespace

bool piecesScanApart(const DelimitedFrameFormat& format) {
  const std::string_view terminator = format.terminator;
  if (format.header.find_first_of(terminator) != std::string_view::npos) return false;
  for (std::size_t length = 1; length < terminator.size(); ++length) {
    if (terminator.substr(0, length) == terminator.substr(terminator.size() - length)) return false;
  }
  return true;
}

ScanOutcome convertDelimitedInPieces(const DelimitedFrameFormat& format,
                                     const Description& description, std::FILE* rawFile,
                                     FrameSink& sink, LineOutput* lines, DelimitedScanMethod method,
                                     unsigned workerCount, std::size_t pieceSize,
                                     const ReadCallbacks& reads, ConversionStats& stats) {
  const PieceOutput output{description, lines != nullptr};
  PieceReader reader(rawFile, format, std::max<std::size_t>(pieceSize, 1), method.kernel, reads);
  auto first = std::make_unique<PieceJob>();
  const bool any = reader.next(first->bytes);
  first->positions = reader.positions();
  first->stats = reader.passedOver();
  if (!any || reader.ended()) {
    // Nothing to share out.
    if (any) {
      scanPiece(*first, format, method, output);
      if (first->outOfMemory) throw std::bad_alloc();
      writePiece(*first, sink, lines);
      mergeCounts(stats, first->stats);
    }
    stats.bytesRead = reader.bytesRead();
    if (sink.failed()) return ScanOutcome::kWriteFailed;
    return reader.failed() ? ScanOutcome::kReadFailed : ScanOutcome::kScanned;
  }

  // Each worker reads a piece, scans it and writes its lines itself, so that
  // a piece's bytes and lines stay in the cache of the core that made them.
  // Reads happen one at a time, in the log's order, and so do writes; only
  // the scans run side by side. Rows are written by the calling thread alone,
  // as the workers hand them over in the log's order: the libraries behind
  // typed outputs (HDF5, netCDF, an interpreter) keep state per thread or
  // allow one thread only.
  const bool writerIsCaller = lines == nullptr;
  std::mutex readLock;
  std::uint64_t piecesRead = 1;  // the first is read already
  std::mutex writeLock;
  std::condition_variable writeTurn;
  std::uint64_t piecesWritten = 0;
  std::uint64_t piecesKnown = 1;                  // read so far, as the writer sees it
  bool readingDone = false;                       // no piece follows those known
  std::map<std::uint64_t, PieceJob*> handedOver;  // scanned pieces for the calling thread
  bool stopping = false;  // a write failed or memory ran out: no more pieces
  bool outOfMemory = false;

  // Writes one piece's output and counts, under writeLock.
  const auto writeJob = [&](PieceJob& job) {
    if (job.outOfMemory) {
      outOfMemory = true;
      stopping = true;
      return;
    }
    try {
      writePiece(job, sink, lines);
      mergeCounts(stats, job.stats);
      stopping = sink.failed();
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
      stopping = true;
    }
  };
  // Writes the lines of the piece numbered `index` when its turn comes, or
  // hands the piece to the calling thread and waits until it is written;
  // false once the conversion is stopping.
  const auto writeInTurn = [&](PieceJob& job, std::uint64_t index) {
    std::unique_lock lock(writeLock);
    if (writerIsCaller) {
      handedOver[index] = &job;
      writeTurn.notify_all();
      writeTurn.wait(lock, [&] { return stopping || piecesWritten > index; });
      return !stopping;
    }
    writeTurn.wait(lock, [&] { return stopping || piecesWritten == index; });
    if (stopping) return false;
    writeJob(job);
    ++piecesWritten;
    const bool goOn = !stopping;
    lock.unlock();
    writeTurn.notify_all();
    return goOn;
  };
  // The calling thread's part when it writes the rows: each piece in turn,
  // until none is left or the conversion is stopping.
  const auto writeHandedOver = [&] {
    std::unique_lock lock(writeLock);
    for (;;) {
      writeTurn.wait(lock, [&] {
        return stopping || handedOver.count(piecesWritten) > 0 ||
               (readingDone && piecesWritten == piecesKnown);
      });
      if (stopping || handedOver.count(piecesWritten) == 0) return;
      PieceJob& job = *handedOver[piecesWritten];
      handedOver.erase(piecesWritten);
      // The rows are written without the lock, so that the workers go on
      // reading and handing over pieces meanwhile; no one else writes.
      bool failedWrite = job.outOfMemory;
      bool ranOutOfMemory = job.outOfMemory;
      if (!failedWrite) {
        lock.unlock();
        try {
          writePiece(job, sink, lines);
          mergeCounts(stats, job.stats);
          failedWrite = sink.failed();
        } catch (const std::bad_alloc&) {
          failedWrite = ranOutOfMemory = true;
        }
        lock.lock();
      }
      outOfMemory = outOfMemory || ranOutOfMemory;
      stopping = stopping || failedWrite;
      ++piecesWritten;
      writeTurn.notify_all();
    }
  };
  // Takes the next piece; false when there is none, or the conversion is
  // stopping.
  const auto readNext = [&](PieceJob& job, std::uint64_t& index) {
    const std::lock_guard lock(readLock);
    {
      const std::lock_guard stopLock(writeLock);
      if (stopping) return false;
    }
    bool read = false;
    try {
      read = reader.next(job.bytes);
      job.positions = reader.positions();
      job.stats = reader.passedOver();
    } catch (const std::bad_alloc&) {
      const std::lock_guard stopLock(writeLock);
      outOfMemory = true;
      stopping = true;
    }
    {
      const std::lock_guard known(writeLock);
      if (read) {
        index = piecesRead++;
        piecesKnown = piecesRead;
      } else {
        readingDone = true;
      }
    }
    writeTurn.notify_all();
    return read;
  };
  // Works pieces until there are no more: `job` holds the piece numbered
  // `index` already when `held`.
  const auto work = [&](PieceJob& job, std::uint64_t index, bool held) noexcept {
    for (;;) {
      if (!held && !readNext(job, index)) return;
      held = false;
      scanPiece(job, format, method, output);
      if (!writeInTurn(job, index)) return;
      job.clear();
    }
  };

  // A helper without a piece of its own holds up no one: it reads its first
  // piece itself, and one that cannot be started reads none.
  // Every allocation comes before the first thread starts: once one runs,
  // nothing here may throw past its join.
  // A calling thread that writes rows leaves its first piece to the first
  // helper, and scans only if no helper could be started.
  std::vector<std::unique_ptr<PieceJob>> helperJobs;
  if (writerIsCaller) helperJobs.push_back(std::move(first));
  for (unsigned helper = 1; helper < workerCount; ++helper) {
    helperJobs.push_back(std::make_unique<PieceJob>());
  }
  std::vector<std::thread> helpers;
  helpers.reserve(helperJobs.size());
  for (std::size_t helper = 0; helper < helperJobs.size(); ++helper) {
    const bool held = writerIsCaller && helper == 0;
    try {
      helpers.emplace_back([&work, &job = *helperJobs[helper], held] { work(job, 0, held); });
    } catch (const std::system_error&) {
      break;
    }
  }
  if (!writerIsCaller) {
    work(*first, 0, true);
  } else if (helpers.empty()) {
    // Alone after all: scan and write here, one piece after another.
    std::unique_ptr<PieceJob> job = std::move(helperJobs.front());
    for (std::uint64_t index = 0;;) {
      scanPiece(*job, format, method, output);
      {
        const std::lock_guard lock(writeLock);
        writeJob(*job);
        ++piecesWritten;
        if (stopping) break;
      }
      job->clear();
      if (!readNext(*job, index)) break;
    }
  } else {
    writeHandedOver();
  }
  for (std::thread& helper : helpers) helper.join();
  if (outOfMemory) throw std::bad_alloc();
  stats.bytesRead = reader.bytesRead();
  if (sink.failed()) return ScanOutcome::kWriteFailed;
  return reader.failed() ? ScanOutcome::kReadFailed : ScanOutcome::kScanned;
}

}  // namespace plenvik
