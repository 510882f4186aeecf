// Writing the field table back out as a tab-separated text file.
#pragma once

#include "plenvik/field_table.h"
#include "plenvik/reporter.h"

namespace plenvik {

// Creates or empties the file at `tablePath` (text mode, so a line feed is
// stored as the platform's line end) and writes records 1 to count, one line
// each: the seven texts separated by tabs. Reports to `reporter`, naming the
// path, when the file cannot be created or a write fails. Returns true when the
// whole table reached the file. Never changes the table.
bool writeFieldTable(const char* tablePath, const FieldTable& table, Reporter& reporter);

}  // namespace plenvik
