// Conversion of raw logs of binary frames of fixed layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "plenvik/binary_layout.h"
#include "plenvik/conversion_stats.h"
#include "plenvik/frame_sink.h"
#include "plenvik/reporter.h"
#include "plenvik/row_block.h"
#include "scan/read_callbacks.h"
#include "scan/worker_crew.h"

namespace plenvik {

// Decodes binary frames one at a time, in increasing log positions.
class BinaryFrameDecoder {
 public:
  // Borrows `layout` and `reporter` for its lifetime.
  BinaryFrameDecoder(const BinaryLayout& layout, Reporter& reporter);
  ~BinaryFrameDecoder();
  BinaryFrameDecoder(const BinaryFrameDecoder&) = delete;
  BinaryFrameDecoder& operator=(const BinaryFrameDecoder&) = delete;

  // Decodes the frame whose first header byte is `frame[0]`, at log position
  // `position`, with the log loaded from position `loadedFrom` on: reverses
  // every big-endian field of 2, 4 or 8 bytes in place (a little-endian one
  // is read where it lies) and adds the frame's values, its checksum verdict
  // where the layout has checksums, and `position`, as one row to `rows` (the
  // layout's description's columns; not full). Each checksum step tests the
  // byte at its offset against the sum of the bytes in front of it, before
  // any field is reversed; a mismatch is counted in `stats` and reported.
  // The caller guarantees that the frame's bytes, frame[0] to frame[frame
  // length - 1], are readable and writable, and the byte after them too where
  // a checksum record of size 0 ends the table (its checksum byte lies
  // there).
  void decode(char* frame, std::uint64_t position, std::uint64_t loadedFrom, ConversionStats& stats,
              RowBlock& rows);

  // Makes the decoder as it was new, for frames that begin anywhere, in
  // bytes loaded anew: a decoder kept for many stretches of a log costs its
  // memory once.
  void restart();

  // Where, counted from the frame's first byte `frame[0]`, the search for the
  // next header may resume once the frame is decoded and find what it finds
  // from frame[1] on: the frame length where none of frame[1] to frame[frame
  // length - 1] is the header's first byte, else 1. Decoding only moves
  // bytes within fields that lie in that span, so the answer is the same
  // before decoding and after; asked before, it spares the search a read of
  // the bytes that decoding has only just rewritten, which waits until those
  // writes reach the cache. Reads the frame's bytes only.
  std::size_t headerFreeLength(const char* frame) const {
    if (headerFreeSpan_ <= 1 ||
        std::memchr(frame + 1, headerFirst_, headerFreeSpan_ - 1) != nullptr) {
      return 1;
    }
    return headerFreeSpan_;
  }

 private:
  class SlidingSum;

  // One value step's field and column.
  struct Field {
    std::size_t offset;
    std::size_t size;
    std::size_t column;
  };
  static constexpr std::size_t kStoreKinds = static_cast<std::size_t>(BinaryStep::Store::kZero) + 1;

  const BinaryLayout& layout_;
  Reporter& reporter_;
  // The frame length where every field that decoding rewrites lies behind
  // the frame's first byte and the header is not empty, else 1.
  std::size_t headerFreeSpan_ = 1;
  unsigned char headerFirst_ = 0;
  std::vector<SlidingSum> sums_;
  // One checksum step over one sum: tested without the loops.
  bool oneChecksumStep_ = false;
  // The value steps by how they store, so that a frame is decoded by a few
  // loops of one kind each rather than by a choice per field: the fields are
  // disjoint and their columns distinct, so the order is free. All in one
  // allocation, fields_, which never moves.
  std::vector<Field> fields_;
  std::array<std::span<const Field>, kStoreKinds> fieldsByStore_;
  // Where each column's values begin in the block: set when the block is
  // empty or another one.
  const RowBlock* columnsOf_ = nullptr;
  std::vector<std::byte*> columns_;
};

// The fields that BinaryFrameDecoder::decode reverses in place: every
// big-endian field of 2, 4 or 8 bytes, decoded or not.
class ReversedFields {
 public:
  explicit ReversedFields(const BinaryLayout& layout);

  // Whether decoding reverses the field of `step` (a value step) in place.
  static bool reversed(const BinaryStep& step);

  // Turns over, in place, every such field of the frame at `frame`, and
  // nothing else: undoes what decoding the frame rewrote, or rewrites it
  // again. Frames decoded in turn are undone in the opposite turn. The
  // frame's bytes are readable and writable.
  void turnOver(char* frame) const;

 private:
  struct Field {
    std::size_t offset;
    std::size_t size;
  };
  std::vector<Field> fields_;
};

// How convertBinaryFrames goes about it; every choice gives the same output,
// messages and counts. Tests and benchmarks set them; the defaults are what
// convertBinaryFrames uses, with its `threads` as the workers.
struct BinaryScanTuning {
  // Threads that scan pieces of a log larger than one piece side by side: 0
  // for one per processor core (at most kMaxWorkerThreads), 1 for the one
  // scan on the calling thread.
  unsigned workers = 0;
  std::size_t pieceSize = std::size_t{512} << 10;
  // About what one piece's output may hold before the rest of the piece is
  // scanned as it is handed on.
  std::size_t outputBudget = std::size_t{2} << 20;
  // Threads to borrow for the workers instead of starting them for this
  // log alone; borrowed, never owned.
  WorkerCrew* crew = nullptr;
};

// Scans `rawFile` (open for binary reading) for every occurrence of the
// layout's header, resuming one byte after each occurrence's first byte, and
// decodes each occurrence whose whole frame lies in the log, the frame that
// ends at the log's end included; the others are counted as too close to the
// end. Decoding rewrites the log's big-endian fields in place, and later
// searches see the rewritten bytes. Memory stays within a few MiB whatever
// the log holds, except that a frame that gives a line is held whole. Hands
// the sink the lines of its column text where it has one (lineOutput()),
// else the rows, in blocks. A log larger than one piece is scanned by
// `threads` threads side by side (0: one per core, at most kMaxWorkerThreads) (see
// convertBinaryInPieces), with the same output, messages and counts. Does not call the sink's begin
// or finish; closes no stream. Counts into `stats`.
ScanOutcome convertBinaryFrames(const BinaryLayout& layout, std::FILE* rawFile, FrameSink& sink,
                                Reporter& reporter, const ReadCallbacks& reads, unsigned threads,
                                ConversionStats& stats);

// convertBinaryFrames with the given tuning.
ScanOutcome convertBinaryFramesTuned(const BinaryLayout& layout, std::FILE* rawFile,
                                     FrameSink& sink, Reporter& reporter,
                                     const ReadCallbacks& reads, const BinaryScanTuning& tuning,
                                     ConversionStats& stats);

}  // namespace plenvik
