// One whole conversion: definition, table file, raw log, column output.
#pragma once

#include "conversion_stats.h"

namespace plenvik {

// Opens the definition and the raw log for binary reading and the output for
// binary writing, reads the field table from the definition, writes it to
// `tablePath`, and converts the raw log with the converter that the first
// record's name selects ("VLF_INSTRUMENT": delimited text, "INSTRUMENT":
// binary). Returns 0 when the log was scanned, 1 when the conversion failed;
// every failure is reported on moduleErr. Refuses, before creating or emptying
// anything, a table or output path that leads to the definition or the raw
// log, and table and output paths that lead to one file; a character device
// (the null device, a terminal) keeps nothing and is never refused. Never
// changes the definition or the raw log; closes every file it opened before it
// returns.
// The paths belong to the caller and are only read. When `stats` is given, the
// converter's counts are stored there.
int convertRawFile(const char* definitionPath, const char* tablePath,
                   const char* rawPath, const char* outputPath,
                   ConversionStats* stats = nullptr);

}  // namespace plenvik
