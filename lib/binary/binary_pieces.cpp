#include "binary/binary_pieces.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "binary/binary_converter.h"
#include "plenvik/row_block.h"
#include "scan/byte_block.h"
#include "scan/header_search.h"
#include "sinks/row_text.h"

// Why a piece's speculative scan can be trusted from some frame on.
//
// The scan's state when it stands at a header occurrence x is x itself and
// the bytes from x on. Decoding the frame at q reverses fields that lie
// within q to q + N - 1 (N: the bytes a frame takes, checksum byte
// included), whatever those bytes hold; so the bytes from x on differ from
// the log's own only where a decoded frame q with x - N < q < x reached
// them, and from x + N - 1 on no frame before x reached at all. So where the
// true scan and a piece's speculative scan both stand at x with the same
// N - 1 bytes from x on, they go on alike to the piece's end: the same
// frames, the same values, the same rewritten bytes. The speculative scan
// keeps a copy of those bytes at the frames it marks (for long frames, it
// marks only frames where no frame of its own decoded in the N bytes before
// x: it saw the log's own bytes there, and so does the true scan where the
// same holds of it). So the piece's output from such a frame on is the true
// one, and only what lies before it needs scanning again, over the piece's
// own bytes with the first ones as the earlier pieces left them. A piece
// where the scans never meet is scanned again whole, with the same result.

namespace plenvik {

namespace {

// Each read asks the stop callback afterwards, as a read of the one scan does.
constexpr std::size_t kReadSize = std::size_t{256} << 10;
// The log's first read is this small, and each next one asks for as much as
// was read before, up to kReadSize: a short log never costs a piece's memory.
constexpr std::size_t kFirstReadSize = std::size_t{4} << 10;

// Rows are turned into lines in blocks that stay in the first-level cache.
constexpr std::size_t kLineRowBytes = std::size_t{4} << 10;
// Rows for a sink without column text go in blocks of about this size, the
// first of a piece's output smaller, so that a short log never holds a
// block's memory (each piece's output starts one).
constexpr std::size_t kRowBlockBytes = std::size_t{64} << 10;
constexpr std::size_t kFirstRowBlockBytes = std::size_t{4} << 10;
// The decoder writes its rows into a block of about this size, which stays in
// the first-level cache, and whole runs of them are copied on into the held
// blocks. Its stores scatter over every column; into the held blocks, whose
// lines the calling thread last read on another core, each would wait for
// its line, and a busy machine's shared cache makes that wait longer.
// Rows so wide that fewer than kFewestStagedRows fit there are written where
// they are held, as a copy of each row alone would cost more than it spares.
constexpr std::size_t kStagedRowBytes = std::size_t{4} << 10;
constexpr std::size_t kFewestStagedRows = 16;

// The speculative scan marks the first frames where it may meet the true
// one, and after them one every so many bytes: a piece is then scanned again
// at most that far past where the two scans met.
constexpr std::size_t kDenseMarks = 32;
constexpr std::uint64_t kMarkSpacing = 4096;
// Frames up to this long are compared byte by byte where they are marked;
// longer ones only where no earlier frame rewrote their bytes.
constexpr std::uint64_t kLongestCompared = 1024;

// Jobs beside the workers' own: a worker that hands a piece over goes on
// with another while this one is written.
constexpr unsigned kSpareJobs = 2;

// The counts that a stretch of the scan adds.
struct StretchCounts {
  std::uint64_t framesConverted = 0;
  std::uint64_t checksumMismatches = 0;
  std::uint64_t headersTooCloseToEnd = 0;
};

// Where a stretch's output stood at one frame: what came before it is left
// out when the output is handed on from there.
struct OutputMark {
  std::size_t lineBytes = 0;
  std::size_t rowBlock = 0;
  std::size_t row = 0;
  std::size_t messageBytes = 0;
  StretchCounts counts;
};

// What a stretch of the scan gave, in the log's order, held until it is
// handed on: lines of column text or blocks of rows, the checksum messages
// and the counts.
class StretchOutput final : public Reporter {
 public:
  // A stretch holds at most `mostRows` frames: its blocks hold no more.
  StretchOutput(const Description& description, bool lines, std::size_t mostRows)
      : description_(description),
        lines_(lines),
        mostRows_(std::max<std::size_t>(mostRows, 1)),
        current_(freshBlock()) {
    if (lines_) {
      rowText_.emplace(description);
    } else if (const std::size_t staged =
                   std::min(RowBlock::rowsFor(description, kStagedRowBytes, 1), mostRows_);
               staged >= kFewestStagedRows) {
      staged_.emplace(description, staged);
    }
    for (const ColumnDescription& column : description.columns) {
      rowBytes_ += valueSize(column.valueClass);
    }
  }

  // The block the next row goes into; never full.
  RowBlock& rows() { return staged_ ? *staged_ : current_; }
  // The decoder counts its mismatches here.
  ConversionStats& decoderStats() { return decoderStats_; }
  StretchCounts& counts() { return counts_; }

  void rowAdded() {
    if (staged_) {
      if (staged_->full()) moveStaged();
    } else if (current_.full()) {
      passOnCurrent();
    }
  }

  // What the output holds, about.
  std::size_t bytes() const {
    return lineText_.size() + messages_.size() + heldRowBytes_ +
           (current_.rows() + (staged_ ? staged_->rows() : 0)) * rowBytes_;
  }

  OutputMark mark() {
    if (lines_) passOnCurrent();
    // A mark names a place in the held blocks: the staged rows go there first.
    moveStaged();
    syncCounts();
    return OutputMark{lineText_.size(), full_.size(), current_.rows(), messages_.size(), counts_};
  }

  // Hands on what came after `from`.
  void handOn(const OutputMark& from, FrameSink& sink, LineOutput* lines, Reporter& reporter,
              ConversionStats& stats) {
    moveStaged();
    syncCounts();
    for (std::size_t at = from.messageBytes; at < messages_.size();) {
      const std::size_t end = messages_.find('\n', at);
      const std::size_t next = end == std::string::npos ? messages_.size() : end + 1;
      reporter.checksumMismatch(std::string_view(messages_).substr(at, next - at));
      at = next;
    }
    stats.framesConverted += counts_.framesConverted - from.counts.framesConverted;
    stats.checksumMismatches += counts_.checksumMismatches - from.counts.checksumMismatches;
    stats.headersTooCloseToEnd += counts_.headersTooCloseToEnd - from.counts.headersTooCloseToEnd;
    if (lines_) {
      passOnCurrent();
      if (lineText_.size() > from.lineBytes && !sink.failed()) {
        lines->write(lineText_.view().substr(from.lineBytes));
      }
      return;
    }
    for (std::size_t block = from.rowBlock; block <= full_.size() && !sink.failed(); ++block) {
      const RowBlock& rows = block < full_.size() ? full_[block] : current_;
      const std::size_t first = block == from.rowBlock ? from.row : 0;
      if (rows.rows() <= first) continue;
      if (first == 0) {
        sink.rows(rows);
        continue;
      }
      if (!scratch_) scratch_.emplace(description_, rows.capacity());
      scratch_->clear();
      scratch_->append(rows, first);
      sink.rows(*scratch_);
    }
  }

  void clear() {
    lineText_.clear();
    messages_.clear();
    for (RowBlock& block : full_) spare_.push_back(std::move(block));
    full_.clear();
    current_.clear();
    if (staged_) staged_->clear();
    heldRowBytes_ = 0;
    counts_ = StretchCounts();
    decoderStats_ = ConversionStats();
  }

  void error(std::string_view line) override { messages_ += line; }
  void checksumMismatch(std::string_view line) override { messages_ += line; }

 private:
  RowBlock freshBlock() {
    if (spare_.empty()) {
      const std::size_t bytes = lines_       ? kLineRowBytes
                                : blockMade_ ? kRowBlockBytes
                                             : kFirstRowBlockBytes;
      blockMade_ = true;
      return RowBlock(description_, std::min(RowBlock::rowsFor(description_, bytes, 1), mostRows_));
    }
    RowBlock block = std::move(spare_.back());
    spare_.pop_back();
    block.clear();
    return block;
  }

  // Lines: the rows become text, and the block is filled again. Rows: the
  // block is kept, and another filled.
  void passOnCurrent() {
    if (current_.rows() == 0) return;
    if (lines_) {
      rowText_->writeLines(
          current_, [this](std::size_t length) { return lineText_.reserveMore(length); },
          [this](std::size_t length) { lineText_.grew(length); });
      current_.clear();
      return;
    }
    heldRowBytes_ += current_.rows() * rowBytes_;
    full_.push_back(std::move(current_));
    current_ = freshBlock();
  }

  // The staged rows go on into the held blocks, in their order.
  void moveStaged() {
    if (!staged_ || staged_->rows() == 0) return;
    appendRows(current_, *staged_, [this] { passOnCurrent(); });
    staged_->clear();
  }

  void syncCounts() { counts_.checksumMismatches = decoderStats_.checksumMismatches; }

  const Description& description_;
  bool lines_;
  std::size_t mostRows_;
  bool blockMade_ = false;
  std::vector<RowBlock> spare_;
  RowBlock current_;
  // Rows not too wide: where the decoder writes them.
  std::optional<RowBlock> staged_;
  std::optional<RowText> rowText_;
  ByteBlock lineText_;
  std::vector<RowBlock> full_;
  std::optional<RowBlock> scratch_;
  std::size_t rowBytes_ = 0;
  std::size_t heldRowBytes_ = 0;
  std::string messages_;
  StretchCounts counts_;
  ConversionStats decoderStats_;
};

// Where a piece lies in the log.
struct PieceBounds {
  std::uint64_t start = 0;  // of its first byte
  std::uint64_t end = 0;    // its frames begin before this
  bool last = false;        // the log ends with its bytes
};

// The scan over one piece's bytes, which may stop and go on.
struct PieceScan {
  char* bytes = nullptr;  // the piece's bytes, from bounds.start on
  std::size_t length = 0;
  PieceBounds bounds;
  std::uint64_t resume = 0;  // the next search begins here
  std::optional<std::uint64_t> lastDecoded;
  bool done = false;
  // Where given, a bit per byte of the piece, set at each frame decoded.
  std::uint64_t* decodedAt = nullptr;
  // The bytes before this are not as this scan left them: the decoder reads
  // none of them.
  std::uint64_t ownFrom = 0;
};

// Scans on from scan.resume until no frame begins before the piece's end, or
// `atFrame` answers true for the occurrence found (it is then neither
// decoded nor passed), or the output holds `budget` bytes or more. Returns
// whether atFrame stopped it.
template <typename AtFrame>
bool scanStretch(PieceScan& scan, const HeaderSearch& search, std::uint64_t frameBytes,
                 BinaryFrameDecoder& decoder, StretchOutput& output, std::size_t budget,
                 AtFrame atFrame) {
  const std::uint64_t start = scan.bounds.start;
  while (!scan.done) {
    const auto offset = static_cast<std::size_t>(scan.resume - start);
    const std::size_t found =
        search.position(std::string_view(scan.bytes + offset, scan.length - offset));
    const std::uint64_t frame =
        found != HeaderSearch::kNone ? scan.resume + found : scan.bounds.end;
    if (frame >= scan.bounds.end) {
      scan.resume = scan.bounds.end;
      scan.done = true;
      break;
    }
    scan.resume = frame;
    if (atFrame(frame)) return true;
    if (output.bytes() >= budget) return false;
    scan.resume = frame + 1;
    if (frame + frameBytes > start + scan.length) {
      // Only the last piece ends before a frame's bytes do.
      ++output.counts().headersTooCloseToEnd;
      continue;
    }
    char* const bytes = scan.bytes + static_cast<std::size_t>(frame - start);
    const std::size_t resumeAfter = decoder.headerFreeLength(bytes);
    decoder.decode(bytes, frame, std::max(start, scan.ownFrom), output.decoderStats(),
                   output.rows());
    scan.resume = frame + resumeAfter;
    if (scan.decodedAt != nullptr) {
      const auto offset = static_cast<std::size_t>(frame - start);
      scan.decodedAt[offset / 64] |= std::uint64_t{1} << (offset % 64);
    }
    ++output.counts().framesConverted;
    scan.lastDecoded = frame;
    output.rowAdded();
  }
  return false;
}

// Whether no frame decoded before `frame` rewrote a byte from `frame` on.
bool untouchedFrom(const std::optional<std::uint64_t>& lastDecoded, std::uint64_t frame,
                   std::uint64_t frameBytes) {
  return !lastDecoded || *lastDecoded + frameBytes <= frame;
}

// Reads the log in pieces, each with the bytes of the next that its last
// frames may reach.
class PieceReader {
 public:
  PieceReader(std::FILE* stream, std::size_t pieceSize, std::size_t overlap,
              const ReadCallbacks& reads)
      : stream_(stream), pieceSize_(pieceSize), overlap_(overlap), reads_(reads) {}

  // The next piece into `bytes`; false when the log has no more bytes or
  // reading failed.
  bool next(ByteBlock& bytes, PieceBounds& bounds) {
    if (ended_ || failed_) return false;
    bytes.clear();
    bytes.append(carry_.view());
    const std::size_t wanted = pieceSize_ + (bytesRead_ == 0 ? overlap_ : 0);
    for (std::size_t got = 0; got < wanted && !ended_;) {
      const std::size_t asked = static_cast<std::size_t>(std::min<std::uint64_t>(
          {kReadSize, wanted - got, std::max<std::uint64_t>(kFirstReadSize, bytesRead_)}));
      bytes.reserveMore(asked);
      const std::size_t read = std::fread(bytes.data() + bytes.size(), 1, asked, stream_);
      bytes.grew(read);
      got += read;
      bytesRead_ += read;
      if (reads_.onBytesRead && read > 0) reads_.onBytesRead(bytesRead_);
      if (reads_.stopRequested && reads_.stopRequested()) failed_ = true;
      if (read < asked) {
        if (std::ferror(stream_)) failed_ = true;
        ended_ = true;
      }
      if (failed_) return false;
    }
    bounds.start = start_;
    bounds.last = ended_;
    bounds.end = start_ + bytes.size() - (ended_ ? 0 : overlap_);
    if (bytes.size() == 0) return false;
    if (!ended_) {
      carry_.clear();
      carry_.append(bytes.view().substr(bytes.size() - overlap_));
      start_ = bounds.end;
    }
    return true;
  }

  bool failed() const { return failed_; }
  std::uint64_t bytesRead() const { return bytesRead_; }

 private:
  std::FILE* stream_;
  std::size_t pieceSize_;
  std::size_t overlap_;
  const ReadCallbacks& reads_;
  ByteBlock carry_;  // the first bytes of the next piece
  std::uint64_t start_ = 0;
  std::uint64_t bytesRead_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

// One worker's piece: the log's bytes as read, which its scan rewrites in
// place, and what that scan gave. A worker keeps its job from piece to
// piece, so that its blocks are not faulted in afresh each time.
struct PieceJob {
  PieceJob(const BinaryLayout& layout, bool lines, std::size_t mostRows)
      : output(layout.description, lines, mostRows) {}

  ByteBlock read;  // as read, then as the speculative scan rewrote them
  // The first bytes as read, which earlier pieces may have rewritten.
  ByteBlock firstBytes;
  // The frames that the speculative scan decoded, a bit per byte: a scan
  // again undoes their rewriting, in the opposite order, and does it again
  // from where it meets the speculative scan.
  std::vector<std::uint64_t> decodedAt;
  PieceScan scan;
  std::optional<BinaryFrameDecoder> decoder;
  StretchOutput output;
  // Where the true scan may meet this one, by frame position.
  struct Mark {
    std::uint64_t frame;
    OutputMark output;
    std::size_t bytes;  // where its copy of the frame's first bytes begins
  };
  std::vector<Mark> marks;
  ByteBlock markBytes;
  bool outOfMemory = false;
};

// The bytes at `frame` that decide, with the frame's position, what the scan
// does from there on: the N - 1 from its first, as far as the piece holds
// them.
std::string_view decidingBytes(const PieceScan& scan, std::uint64_t frame,
                               std::uint64_t frameBytes) {
  const auto offset = static_cast<std::size_t>(frame - scan.bounds.start);
  return std::string_view(
      scan.bytes + offset,
      std::min<std::size_t>(scan.length - offset, static_cast<std::size_t>(frameBytes - 1)));
}

// Scans the job's piece as if the scan began at its first byte, marking
// frames where the true scan may meet it.
void scanSpeculatively(PieceJob& job, const BinaryLayout& layout, const HeaderSearch& search,
                       std::uint64_t frameBytes, std::size_t overlap, std::size_t budget) noexcept {
  try {
    job.output.clear();
    job.marks.clear();
    job.markBytes.clear();
    // Rather than a copy of the piece for the rare scan again, the first
    // bytes and where frames were decoded, from which the rest comes back.
    job.firstBytes.clear();
    job.firstBytes.append(job.read.view().substr(0, std::min(overlap, job.read.size())));
    job.decodedAt.assign((job.read.size() + 63) / 64, 0);
    const PieceBounds bounds = job.scan.bounds;
    job.scan = PieceScan{job.read.data(), job.read.size(),     bounds, bounds.start, std::nullopt,
                         false,           job.decodedAt.data()};
    // Kept from piece to piece: its memory is the job's.
    if (job.decoder) {
      job.decoder->restart();
    } else {
      job.decoder.emplace(layout, job.output);
    }
    std::uint64_t nextSpaced = 0;
    scanStretch(job.scan, search, frameBytes, *job.decoder, job.output, budget,
                [&](std::uint64_t frame) {
                  if (frameBytes > kLongestCompared &&
                      !untouchedFrom(job.scan.lastDecoded, frame, frameBytes)) {
                    return false;
                  }
                  if (job.marks.size() >= kDenseMarks && frame < nextSpaced) return false;
                  job.marks.push_back({frame, job.output.mark(), job.markBytes.size()});
                  if (frameBytes <= kLongestCompared) {
                    job.markBytes.append(decidingBytes(job.scan, frame, frameBytes));
                  }
                  nextSpaced = frame + kMarkSpacing;
                  return false;
                });
  } catch (...) {
    // Only memory can run out here; nothing may leave a thread.
    job.outOfMemory = true;
  }
}

// What the calling thread carries from one piece to the next: how the
// earlier pieces left the first bytes of the next one, and the last frame
// they decoded.
struct TrueScan {
  ByteBlock head;
  std::optional<std::uint64_t> lastDecoded;
  bool first = true;
};

// Hands on the job's piece as the one scan gives it, on the calling thread,
// and carries on what the next piece needs.
class PieceWriter {
 public:
  PieceWriter(const BinaryLayout& layout, const HeaderSearch& search, std::uint64_t frameBytes,
              std::size_t overlap, std::size_t budget, std::size_t mostRows, FrameSink& sink,
              LineOutput* lines, Reporter& reporter, ConversionStats& stats)
      : layout_(layout),
        search_(search),
        frameBytes_(frameBytes),
        overlap_(overlap),
        budget_(budget),
        sink_(sink),
        lines_(lines),
        reporter_(reporter),
        stats_(stats),
        again_(layout.description, lines != nullptr, mostRows) {}

  void write(PieceJob& job) {
    const PieceBounds& bounds = job.scan.bounds;
    // A piece whose first bytes the earlier pieces left as the log holds
    // them is scanned as the one scan would: its speculative scan is true.
    if (true_.first || overlap_ == 0 ||
        std::memcmp(true_.head.data(), job.firstBytes.data(), overlap_) == 0) {
      true_.first = false;
      finishSpeculative(job, OutputMark(), bounds.start, true_.lastDecoded);
      return;
    }
    // Again from the piece's start, over its bytes as read, until it meets
    // the speculative scan.
    rewriteDecoded(job, 0, true);
    std::memcpy(job.read.data(), true_.head.data(), overlap_);
    PieceScan again{job.read.data(), job.read.size(),   bounds,
                    bounds.start,    true_.lastDecoded, false};
    if (againDecoder_) {
      againDecoder_->restart();
    } else {
      againDecoder_.emplace(layout_, again_);
    }
    BinaryFrameDecoder& decoder = *againDecoder_;
    again_.clear();
    std::size_t mark = 0;
    const auto meets = [&](std::uint64_t frame) {
      while (mark < job.marks.size() && job.marks[mark].frame < frame) ++mark;
      if (mark == job.marks.size() || job.marks[mark].frame != frame) return false;
      if (frameBytes_ > kLongestCompared) {
        return untouchedFrom(again.lastDecoded, frame, frameBytes_);
      }
      const std::string_view bytes = decidingBytes(again, frame, frameBytes_);
      return bytes == job.markBytes.view().substr(job.marks[mark].bytes, bytes.size());
    };
    for (;;) {
      const bool met = scanStretch(again, search_, frameBytes_, decoder, again_, budget_, meets);
      again_.handOn(OutputMark(), sink_, lines_, reporter_, stats_);
      again_.clear();
      if (met) {
        // From the frame where they meet, the bytes are again as the
        // speculative scan left them, for it to go on over.
        const std::uint64_t from = job.marks[mark].frame;
        rewriteDecoded(job, static_cast<std::size_t>(from - bounds.start), false);
        job.scan.ownFrom = from;
        finishSpeculative(job, job.marks[mark].output, from, again.lastDecoded);
        return;
      }
      if (again.done || sink_.failed()) break;
    }
    true_.lastDecoded = again.lastDecoded;
    keepHead(job.read, bounds);
  }

 private:
  // Hands on the speculative scan's output from `from`, its mark at
  // `fromFrame`, and scans the rest of the piece that it left for lack of
  // room. `before` is the last frame that the true scan decoded before
  // `fromFrame`.
  void finishSpeculative(PieceJob& job, const OutputMark& from, std::uint64_t fromFrame,
                         std::optional<std::uint64_t> before) {
    job.output.handOn(from, sink_, lines_, reporter_, stats_);
    while (!job.scan.done && !sink_.failed()) {
      job.output.clear();
      scanStretch(job.scan, search_, frameBytes_, *job.decoder, job.output, budget_,
                  [](std::uint64_t) { return false; });
      job.output.handOn(OutputMark(), sink_, lines_, reporter_, stats_);
    }
    // Only the frames from `fromFrame` on were the true scan's.
    const std::optional<std::uint64_t>& last = job.scan.lastDecoded;
    true_.lastDecoded = last && *last >= fromFrame ? last : before;
    keepHead(job.read, job.scan.bounds);
  }

  // Turns over again the fields of every frame that the job's speculative
  // scan decoded from `from` (an offset in the piece) on: `undo`, from the
  // last to the first, which gives back the bytes as read; else from the
  // first to the last, which rewrites them as that scan did.
  void rewriteDecoded(PieceJob& job, std::size_t from, bool undo) const {
    const std::vector<std::uint64_t>& bits = job.decodedAt;
    char* const bytes = job.read.data();
    if (undo) {
      for (std::size_t word = bits.size(); word-- > from / 64;) {
        for (std::uint64_t left = bits[word]; left != 0;) {
          const std::size_t bit = 63 - static_cast<std::size_t>(std::countl_zero(left));
          left &= ~(std::uint64_t{1} << bit);
          const std::size_t offset = word * 64 + bit;
          if (offset >= from) reversed_.turnOver(bytes + offset);
        }
      }
      return;
    }
    for (std::size_t word = from / 64; word < bits.size(); ++word) {
      for (std::uint64_t left = bits[word]; left != 0; left &= left - 1) {
        const std::size_t offset = word * 64 + static_cast<std::size_t>(std::countr_zero(left));
        if (offset >= from) reversed_.turnOver(bytes + offset);
      }
    }
  }

  void keepHead(const ByteBlock& bytes, const PieceBounds& bounds) {
    if (bounds.last) return;
    true_.head.clear();
    true_.head.append(bytes.view().substr(bytes.size() - overlap_));
  }

  const BinaryLayout& layout_;
  const HeaderSearch& search_;
  std::uint64_t frameBytes_;
  std::size_t overlap_;
  std::size_t budget_;
  FrameSink& sink_;
  LineOutput* lines_;
  Reporter& reporter_;
  ConversionStats& stats_;
  StretchOutput again_;
  // The scans again, made at the first; only they report to again_.
  std::optional<BinaryFrameDecoder> againDecoder_;
  const ReversedFields reversed_{layout_};
  TrueScan true_;
};

// The bytes from a frame's first byte that decoding reads.
std::uint64_t bytesDecodingReads(const BinaryLayout& layout) {
  std::uint64_t bytes = layout.frameLength;
  for (const std::size_t offset : layout.checksumOffsets) {
    bytes = std::max<std::uint64_t>(bytes, std::uint64_t{offset} + 1);
  }
  return bytes;
}

// The bytes of the next piece that a piece's frames may reach.
std::size_t overlapOf(const BinaryLayout& layout) {
  return static_cast<std::size_t>(
             std::max<std::uint64_t>(bytesDecodingReads(layout), layout.header.size())) -
         1;
}

}  // namespace

bool binaryPiecesFit(const BinaryLayout& layout, std::size_t pieceSize) {
  return !layout.header.empty() && bytesDecodingReads(layout) <= kMaxFrameLength &&
         std::max<std::uint64_t>(bytesDecodingReads(layout), layout.header.size()) <= pieceSize / 4;
}

ScanOutcome convertBinaryInPieces(const BinaryLayout& layout, std::FILE* rawFile, FrameSink& sink,
                                  LineOutput* lines, Reporter& reporter, const ReadCallbacks& reads,
                                  unsigned workers, std::size_t pieceSize, std::size_t outputBudget,
                                  ConversionStats& stats, WorkerCrew* crew) {
  const std::uint64_t frameBytes = bytesDecodingReads(layout);
  const std::size_t overlap = overlapOf(layout);
  outputBudget = std::max<std::size_t>(outputBudget, 1);
  PieceReader reader(rawFile, pieceSize, overlap, reads);
  const HeaderSearch search(layout.header);
  // A piece holds at most a frame for each of its bytes: a short piece never
  // costs a block made for many rows.
  const std::size_t mostRows = pieceSize + overlap;
  PieceWriter writer(layout, search, frameBytes, overlap, outputBudget, mostRows, sink, lines,
                     reporter, stats);
  const auto outcome = [&] {
    stats.bytesRead = reader.bytesRead();
    if (sink.failed()) return ScanOutcome::kWriteFailed;
    return reader.failed() ? ScanOutcome::kReadFailed : ScanOutcome::kScanned;
  };

  auto first = std::make_unique<PieceJob>(layout, lines != nullptr, mostRows);
  if (!reader.next(first->read, first->scan.bounds)) return outcome();
  if (first->scan.bounds.last) {
    // Nothing to share out.
    scanSpeculatively(*first, layout, search, frameBytes, overlap, outputBudget);
    if (first->outOfMemory) throw std::bad_alloc();
    writer.write(*first);
    return outcome();
  }

  // This thread reads the pieces, in the log's order, and hands on their
  // output, piece by piece in the same order; the workers only scan. The
  // libraries behind typed outputs (HDF5, netCDF, an interpreter) keep state
  // per thread or allow one thread only, each piece needs the bytes the one
  // before it left, and a stop signal reaches this thread, which a read of a
  // pipe blocked in another thread would never hear.
  std::mutex lock;
  std::condition_variable toScanQueued;
  std::condition_variable scannedOne;
  std::deque<std::pair<std::uint64_t, PieceJob*>> toScan;
  std::map<std::uint64_t, PieceJob*> scanned;  // by piece number
  std::vector<PieceJob*> idle;
  bool stopping = false;
  // Once the last piece is queued: a worker that then finds nothing to scan
  // returns at once, rather than sleep until it is told to.
  bool readingDone = false;
  unsigned waiting = 0;  // workers asleep until a piece is queued

  const auto work = [&]() noexcept {
    for (;;) {
      std::pair<std::uint64_t, PieceJob*> next;
      {
        std::unique_lock held(lock);
        ++waiting;
        const auto ready = [&] { return stopping || readingDone || !toScan.empty(); };
        // A crew's caller converts short logs, whose pieces come faster than
        // a sleeping thread wakes; here and below.
        if (crew != nullptr) {
          waitBrieflyAwake(held, toScanQueued, ready);
        } else {
          toScanQueued.wait(held, ready);
        }
        --waiting;
        if (stopping || toScan.empty()) return;
        next = toScan.front();
        toScan.pop_front();
      }
      scanSpeculatively(*next.second, layout, search, frameBytes, overlap, outputBudget);
      {
        const std::lock_guard held(lock);
        scanned[next.first] = next.second;
      }
      scannedOne.notify_one();
    }
  };

  // Every allocation that may throw past a thread's join comes before the
  // first thread starts. The other jobs are made as pieces are read into
  // them, where running out of memory ends the scan as a failed read does:
  // a log of a few pieces, or a scan without threads, makes no more.
  const std::size_t mostJobs = workers + kSpareJobs;
  std::vector<std::unique_ptr<PieceJob>> jobs;
  jobs.reserve(mostJobs);
  idle.reserve(mostJobs);
  jobs.push_back(std::move(first));
  toScan.emplace_back(0, jobs.front().get());
  std::vector<std::thread> threads;
  threads.reserve(workers);
  std::function<void()> crewWork;
  if (crew != nullptr) crewWork = work;
  // Workers start one at a time, as pieces wait that no sleeping worker
  // would take: a short log never wakes more threads than it has pieces.
  unsigned running = 0;
  const auto startWorker = [&]() noexcept {
    if (running == workers) return;
    if (crew != nullptr) {
      const bool started = running == 0 ? crew->start(1, crewWork) == 1 : crew->startAnother();
      if (started) ++running;
      return;
    }
    try {
      threads.emplace_back(work);
      ++running;
    } catch (...) {
      // The system refuses another thread: the ones running go on alone.
    }
  };
  startWorker();
  if (running == 0) {
    // Alone after all: each piece in turn, here.
    PieceJob& job = *jobs.front();
    do {
      scanSpeculatively(job, layout, search, frameBytes, overlap, outputBudget);
      if (job.outOfMemory) throw std::bad_alloc();
      writer.write(job);
    } while (!sink.failed() && reader.next(job.read, job.scan.bounds));
    return outcome();
  }

  bool outOfMemory = false;
  std::exception_ptr thrown;
  std::uint64_t piecesRead = 1;
  std::uint64_t piecesWritten = 0;
  for (bool failed = false; !failed;) {
    PieceJob* toWrite = nullptr;
    PieceJob* toRead = nullptr;
    bool reading = false;
    {
      std::unique_lock held(lock);
      // Reading comes first while a worker may wait for a piece, then
      // writing, then reading ahead. A job not made yet counts as idle.
      const auto ready = [&] {
        const bool canRead = !readingDone && (!idle.empty() || jobs.size() < mostJobs);
        if (canRead && toScan.size() < running) {
          reading = true;
        } else if (scanned.count(piecesWritten) > 0) {
          toWrite = scanned[piecesWritten];
          scanned.erase(piecesWritten);
        } else if (canRead) {
          reading = true;
        }
        return reading || toWrite != nullptr || (readingDone && piecesWritten == piecesRead);
      };
      if (crew != nullptr) {
        waitBrieflyAwake(held, scannedOne, ready);
      } else {
        scannedOne.wait(held, ready);
      }
      if (reading && !idle.empty()) {
        toRead = idle.back();
        idle.pop_back();
      }
    }
    if (reading) {
      bool read = false;
      try {
        if (toRead == nullptr) {
          jobs.push_back(std::make_unique<PieceJob>(layout, lines != nullptr, mostRows));
          toRead = jobs.back().get();
        }
        read = reader.next(toRead->read, toRead->scan.bounds);
      } catch (const std::bad_alloc&) {
        failed = outOfMemory = true;
      }
      bool another = false;
      bool wakeAll = false;
      {
        const std::lock_guard held(lock);
        if (read) {
          toScan.emplace_back(piecesRead++, toRead);
          readingDone = toRead->scan.bounds.last;
          another = toScan.size() > waiting;
        } else {
          if (toRead != nullptr) idle.push_back(toRead);
          readingDone = true;
        }
        wakeAll = readingDone && waiting > 0;
      }
      if (wakeAll) {
        toScanQueued.notify_all();
      } else if (read) {
        toScanQueued.notify_one();
      }
      if (another) startWorker();
      continue;
    }
    if (toWrite == nullptr) break;  // every piece is written
    failed = outOfMemory = toWrite->outOfMemory;
    if (!failed) {
      try {
        writer.write(*toWrite);
        failed = sink.failed();
      } catch (const std::bad_alloc&) {
        failed = outOfMemory = true;
      } catch (...) {
        // Whatever the sink throws leaves only after the workers' join.
        failed = true;
        thrown = std::current_exception();
      }
    }
    ++piecesWritten;
    const std::lock_guard held(lock);
    idle.push_back(toWrite);
  }
  {
    const std::lock_guard held(lock);
    stopping = true;
  }
  toScanQueued.notify_all();
  for (std::thread& thread : threads) thread.join();
  if (crew != nullptr) crew->wait();
  if (thrown) std::rethrow_exception(thrown);
  if (outOfMemory) throw std::bad_alloc();
  return outcome();
}

}  // namespace plenvik
