// Conversion of raw logs of delimited-text frames.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "delimited/delimited_scanner.h"

#include "plenvik/conversion_options.h"
#include "plenvik/conversion_stats.h"
#include "plenvik/field_table.h"
#include "plenvik/frame_sink.h"

namespace plenvik {

// The description of a delimited instrument: one double column per record
// after the instrument record. `table.count` is at least 1.
Description delimitedDescription(const FieldTable& table);

// Scans `rawFile` (open for binary reading, at its start) for frames that begin
// with the first record's ident and end at the next `terminator`, and gives
// the sink each frame no longer than kMaxFrameLength whose text, cut at a
// zero byte, holds no CR or LF (but its terminator), blank or tab and exactly
// count - 1 fields after the `delimiter`, with the zero test's
// verdict on each field: as a line of its lineOutput() where it has one, else
// as a row of the description's columns. A header with no terminator after it ends the scan.
// With options.lineEnd set to LineEnd::kLf, frames end at LF instead of
// `terminator`, and a CR just before that LF is not part of the frame.
// Reads the log once, in bounded memory: only frames that can still give a
// line, none longer than kMaxFrameLength, are kept whole until their
// terminator (see DelimitedScanner). A log
// larger than one piece (256 KiB) is converted by options.threads threads side
// by side, with the same output and counts, whatever the sink.
// Does not call the sink's begin or finish; closes no stream. `table.count` is at least 1;
// `terminator` is not empty. Counts what it finds into `stats`.
ScanOutcome convertDelimitedFrames(const FieldTable& table, const Description& description,
                                   std::FILE* rawFile, FrameSink& sink, char delimiter,
                                   std::string_view terminator, const ConversionOptions& options,
                                   ConversionStats& stats);

// How convertDelimitedFrames goes about it; every choice gives the same
// output and statistics. Tests and benchmarks set them; the defaults are what
// convertDelimitedFrames uses.
struct DelimitedScanTuning {
  ByteScanKernel kernel = fastestByteScanKernel();
  DelimitedScanPath path = DelimitedScanPath::kWholeFrames;
  // Threads that convert pieces of a log larger than one piece side by side:
  // 0 for one per processor core (at most kMaxWorkerThreads), 1 for none.
  unsigned workers = 0;
  std::size_t pieceSize = std::size_t{256} << 10;
  // Tests lower it to follow long frames on small logs.
  std::uint64_t maxFrameLength = kMaxFrameLength;
};

// convertDelimitedFrames with the given tuning.
ScanOutcome convertDelimitedFramesTuned(const FieldTable& table, const Description& description,
                                        std::FILE* rawFile, FrameSink& sink, char delimiter,
                                        std::string_view terminator,
                                        const ConversionOptions& options,
                                        const DelimitedScanTuning& tuning, ConversionStats& stats);

}  // namespace plenvik
