// One whole conversion: definition, table file, raw log, output.
//
// The road of a conversion: the caller (the command line or the MEX gateway)
// hands paths to convertRawFile, which opens the inputs; a caller with a sink
// of its own opens them itself and calls convertOpenFiles. Either way the
// definition is read and judged, the sink opened and the table file written,
// and the converter that the instrument record selects hands each frame to
// the sink, which writes the output.
#pragma once

#include <cstdio>

#include "plenvik/conversion_options.h"
#include "plenvik/conversion_stats.h"
#include "plenvik/field_table.h"
#include "plenvik/frame_sink.h"
#include "plenvik/reporter.h"

namespace plenvik {

// Opens the definition and the raw log for binary reading, reads the field
// table from the definition and judges it; only a definition that names an
// instrument (and, for a binary one, gives a valid layout) goes on: the output
// is created through options.createSink (the column text when unset), the
// table written to `tablePath`, and the raw log converted with the converter
// that the first record's name selects ("VLF_INSTRUMENT": delimited text,
// "INSTRUMENT": binary). A table or output that is a regular file is written
// beside its path and takes its name only when complete, so a conversion that
// fails or stops leaves the earlier files as they were. Returns 0 when the
// log was scanned and both files were written, 1 when the conversion failed
// (a table that cannot be written included); every failure is reported to
// `reporter`. Refuses, before creating anything, a table or output path that
// leads to the definition or the raw log (the same file, or a device node of
// the same device), and table and output paths that lead to one file; a
// character device (the null device, a terminal) keeps nothing and is never
// refused. Never changes the definition or the raw
// log; closes every file it opened before it returns. The paths belong to the
// caller and are only read. When `stats` is given, the converter's counts are
// stored there. A conversion that options.stopRequested stops reports
// "<program>: Error: Conversion of '<raw>' stopped." and returns 1, its output
// finished as incomplete. Nothing escapes it: running out of memory is
// reported as a failure.
int convertRawFile(const char* definitionPath, const char* tablePath, const char* rawPath,
                   const char* outputPath, const ConversionOptions& options, Reporter& reporter,
                   ConversionStats* stats = nullptr);

// The files of a conversion whose inputs are open already: the two inputs,
// and where the table and the output go. The paths of the inputs and the
// output only name them in messages.
struct ConversionFiles {
  std::FILE* definition = nullptr;  // open for binary reading, at its start
  const char* definitionPath = "";
  std::FILE* raw = nullptr;  // open for binary reading, at its start
  const char* rawPath = "";
  const char* tablePath = nullptr;  // where the table goes; nullptr: no table file
  const char* outputPath = "";      // the sink's output, for messages
  // Room for the field table, lent by a caller that converts many inputs in
  // a row; nullptr: the conversion allocates its own. Overwritten whole.
  FieldTable* table = nullptr;
};

// The conversion behind convertRawFile, from open streams into `sink`: reads
// and judges the definition, writes the table, calls sink.begin() when the
// instrument's columns are known, converts, and always ends with
// sink.finish(). Returns 0
// or 1 as convertRawFile does; closes no stream. Nothing escapes it.
//
// Both report warnings to reporter.warning(): of suspicious definition lines
// before converting, and after a delimited log that gave nothing for want of
// CR LF (options.lineEnd kCrLf); for these, a definition that is a regular
// file is read twice (and put back where it was), and the start of a raw log
// that is one is read again.
int convertOpenFiles(const ConversionFiles& files, FrameSink& sink,
                     const ConversionOptions& options, Reporter& reporter, ConversionStats& stats);

}  // namespace plenvik
