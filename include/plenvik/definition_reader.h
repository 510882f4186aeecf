// Reading an instrument definition file into a FieldTable.
#pragma once

#include <cstdio>

#include "plenvik/field_table.h"
#include "plenvik/reporter.h"

namespace plenvik {

// Reads `definition` (open for binary reading) to its end and fills `table`
// from its first record, in file order; sets `table.count` (0 to 1024). Only
// lines of seven blank-separated tokens whose seventh is "NONE", "COUNT" or
// "OPTIC2" and whose first is neither "RATE" nor "DATARATE" are taken; the
// comment character cuts a line. Lines are read in pieces of at most 1021
// characters. Reports to `reporter` each accepted line past the 1024th, and
// drops it, and each accepted line with a token of more than 15 characters,
// whose tokens are then cut to 15 characters, so that the line keeps its place
// in the frame: a size token that would read as another size holds the decimal
// of the whole token's size instead, and an instrument line (the first taken)
// whose header text is too long is dropped, as no part of it finds its frames.
// A read error ends reading like end of file. Leaves the stream open.
void readDefinitionFile(std::FILE* definition, FieldTable& table, char commentCharacter,
                        Reporter& reporter);

}  // namespace plenvik
