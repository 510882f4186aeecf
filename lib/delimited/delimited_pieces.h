// Converting a large delimited log in pieces, side by side.
#pragma once

#include <cstdio>

#include "delimited/delimited_scanner.h"
#include "plenvik/conversion_stats.h"
#include "plenvik/description.h"
#include "plenvik/frame_sink.h"
#include "scan/read_callbacks.h"

namespace plenvik {

// Whether a log in `format` may be cut after any terminator and its pieces
// scanned apart: true when no header occurrence can overlap a terminator (the
// header holds no byte of it) and no two terminators can overlap (none begins
// with an end of itself). Then every terminator leaves the scan looking for
// the next header just after it, whatever came before.
bool piecesScanApart(const DelimitedFrameFormat& format);

// Does what DelimitedScanner does over the whole log in `rawFile` (open for
// binary reading, at its start), for formats where piecesScanApart holds: the
// log is read in pieces of about `pieceSize` bytes that end after a
// terminator. Up to `workers` threads, this one among them when `lines` (the
// sink's column text) is given, each read a piece, scan it into lines of
// their own or rows of `description`, and hand those to the sink (rows
// through this thread); reads and writes go one at a time, in the log's
// order. At most two pieces per worker and their lines or rows are held at
// once. Where a thread cannot be started, the others do its share. Same lines and statistics as one
// scan, bytesRead among them; tells the progress callback the bytes read after each read, one call
// at a time, from whichever thread read them.
ScanOutcome convertDelimitedInPieces(const DelimitedFrameFormat& format,
                                     const Description& description, std::FILE* rawFile,
                                     FrameSink& sink, LineOutput* lines, DelimitedScanMethod method,
                                     unsigned workers, std::size_t pieceSize,
                                     const ReadCallbacks& reads, ConversionStats& stats);

}  // namespace plenvik
