// Conversion of raw logs of delimited-text frames.
#pragma once

#include <cstdio>
#include <string_view>

#include "conversion_stats.h"
#include "field_table.h"

namespace plenvik {

// Scans `rawFile` (open for binary reading, at its start) for frames that begin
// with the first record's ident and end at the next `terminator`, and writes to
// `outFile` (open for binary writing) one line per frame whose text, cut at a
// zero byte, holds no blank or tab and exactly count - 1 fields after the
// `delimiter`: the fields separated by single blanks, every field that reads as
// zero written as "0.0", the line ended by CR LF. A header with no terminator
// after it ends the scan. Reads the log once, in a bounded window; writes and
// flushes `outFile`; closes neither stream. `table.count` is at least 1.
// `terminator` is not empty. Counts what it finds into `stats`.
ScanOutcome convertDelimitedFrames(const FieldTable& table, std::FILE* rawFile,
                                   std::FILE* outFile, char delimiter,
                                   std::string_view terminator,
                                   ConversionStats& stats);

}  // namespace plenvik
