// Writing the field table back out as a tab-separated text file.
#pragma once

#include "plenvik/field_table.h"
#include "plenvik/reporter.h"

namespace plenvik {

// Writes records 1 to count to `tablePath`, one line each: the seven texts
// separated by tabs (text mode, so a line feed is stored as the platform's
// line end). A regular file, or a path where nothing is yet, gets the table
// whole or not at all: it is written beside the path and takes its name only
// when complete (ReplacementFile); a device or a pipe takes the lines as
// they come. Reports to `reporter`, naming the path, when the file cannot be
// created or a write fails. Returns true when the whole table reached the
// file. Never changes the table.
bool writeFieldTable(const char* tablePath, const FieldTable& table, Reporter& reporter);

}  // namespace plenvik
