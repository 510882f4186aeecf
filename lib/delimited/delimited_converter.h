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
#include "scan/read_callbacks.h"

namespace plenvik {

// The description of a delimited instrument: one double column per record
// after the instrument record. `table.count` is at least 1.
Description delimitedDescription(const FieldTable& table);

// The frames of a delimited instrument: they begin with the first record's
// ident and hold count - 1 fields after `delimiter`; they end at
// `terminator`, or with LineEnd::kLf at LF, a CR just before it being no part
// of the frame. `table.count` is at least 1; `terminator` is not empty. The
// format's texts are views into `table` and `terminator`.
DelimitedFrameFormat delimitedFrameFormat(const FieldTable& table, char delimiter,
                                          std::string_view terminator, LineEnd lineEnd);

// Scans `rawFile` (open for binary reading, at its start) for frames of
// `format`, and gives the sink each frame no longer than its maxFrameLength
// whose text, cut at a zero byte, holds no CR or LF (but its terminator),
// blank or tab and exactly format.expectedFields fields, with the zero test's
// verdict on each field: as a line of its lineOutput() where it has one, else
// as a row of the description's columns. A header with no terminator after it
// ends the scan. Reads the log once, in bounded memory: only frames that can
// still give a line are kept whole until their terminator (see
// DelimitedScanner). A log larger than one piece (256 KiB) is converted by
// `threads` threads side by side (0: one per core), with the same output and
// counts, whatever the sink. Does not call the sink's begin or finish; closes
// no stream. Counts what it finds into `stats`.
ScanOutcome convertDelimitedFrames(const DelimitedFrameFormat& format,
                                   const Description& description, std::FILE* rawFile,
                                   FrameSink& sink, const ReadCallbacks& reads, unsigned threads,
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
ScanOutcome convertDelimitedFramesTuned(const DelimitedFrameFormat& format,
                                        const Description& description, std::FILE* rawFile,
                                        FrameSink& sink, const ReadCallbacks& reads,
                                        const DelimitedScanTuning& tuning, ConversionStats& stats);

}  // namespace plenvik
