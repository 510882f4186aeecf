// Converting a binary log in pieces, side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "plenvik/binary_layout.h"
#include "plenvik/conversion_stats.h"
#include "plenvik/frame_sink.h"
#include "plenvik/reporter.h"
#include "scan/read_callbacks.h"
#include "scan/worker_crew.h"

namespace plenvik {

// Whether a log of `layout` can be cut into pieces of `pieceSize` bytes: the
// header is not empty and a frame, with its header, is short beside a piece,
// since each piece reads that many bytes of the next one too.
bool binaryPiecesFit(const BinaryLayout& layout, std::size_t pieceSize);

// Does what the scan of convertBinaryFrames does, with `workers` threads
// beside this one, for a layout where binaryPiecesFit holds. This thread
// reads the log in pieces of `pieceSize` bytes, in order; each worker scans a
// piece as if the scan began there, which holds from the first frame on
// where the true scan's bytes and the speculative scan's agree. This thread
// takes the scanned pieces in the log's order, scans again from the piece's
// start as far as they disagree, and hands the sink the lines of its column
// text (`lines`, when the sink has one) or the rows, the checksum messages to
// `reporter` and the counts to `stats`: the same as one scan, whatever the
// number of workers or the piece size. A piece's output is held up to about
// `outputBudget` bytes; the rest of such a piece is scanned on this thread,
// handed on as it comes. Tells the progress callback and asks the stop
// callback after each read of at most 256 KiB, one call at a time. The
// workers are threads of `crew` where one is given (as many as it has, at
// most `workers`; the hand-overs then wait briefly awake before sleeping, as
// suits the short logs of a crew's caller), else threads started here and
// ended before returning.
ScanOutcome convertBinaryInPieces(const BinaryLayout& layout, std::FILE* rawFile, FrameSink& sink,
                                  LineOutput* lines, Reporter& reporter, const ReadCallbacks& reads,
                                  unsigned workers, std::size_t pieceSize, std::size_t outputBudget,
                                  ConversionStats& stats, WorkerCrew* crew = nullptr);

}  // namespace plenvik
