// Conversion of raw logs of binary frames of fixed layout.
#pragma once

#include <cstdio>

#include "conversion_stats.h"
#include "field_table.h"
#include "output_writer.h"

namespace plenvik {

// Derives the layout with prepareBinaryLayout; when it gives none, returns
// kLayoutRejected without reading the log. Otherwise scans `rawFile` (open for
// binary reading) for every occurrence of the first record's ident, resuming
// one byte after each occurrence's first byte, and decodes each occurrence
// followed by more than a frame length of bytes (counting from its first
// byte) with decodeBinaryFrame. Decoding rewrites the log's bytes in place, and
// later searches see the rewritten bytes. Writes to `outFile` (open for binary
// writing) and flushes it; closes neither stream. Counts into `stats`.
ScanOutcome convertBinaryFrames(FieldTable& table, std::FILE* rawFile,
                                std::FILE* outFile, ConversionStats& stats);

// Decodes the frame whose first header byte is `frame[0]`: reverses every
// field of 2, 4 or 8 bytes in place, appends each value field's text and one
// blank to `out` ("0.0 " for fields of type code 0), and ends the line with
// CR LF. A checksum record (name "CHECK", ident "SUM") is tested against the
// byte at the current position without moving it; a mismatch writes its
// message to moduleOut. The caller guarantees frame[0] to frame[frame length]
// (one byte past the frame) are readable and writable.
void decodeBinaryFrame(OutputWriter& out, char* frame, const FieldTable& table,
                       ConversionStats& stats);

}  // namespace plenvik
