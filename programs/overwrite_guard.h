// The command line's guard against a swapped order of paths: TABLE and
// OUTPUT are overwritten only when they hold what plenvik itself writes, so
// that `plenvik DEF RAW TABLE OUT`, say, cannot turn a raw log into a field
// table.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plenvik::cli {

// What plenvik writes, told by a file's first bytes: `head` holds the whole
// file when `whole`, else its start (a last line may be cut).
//  - A field table: lines of seven texts separated by tabs (a text of at
//    most 15 bytes, which may hold a tab itself), the last text NONE, COUNT
//    or OPTIC2, each line ended by LF or CR LF.
//  - A column file: lines ended by CR LF of texts separated by single blanks
//    (a line may end in a blank), each text beginning with a number as strtod
//    reads one (a sign, then a digit, a point and a digit, "inf" or "nan")
//    and holding no tab, comma or zero byte. A line may be empty.
//  - A MAT-file: begins with the text "MATLAB 7.3 MAT-file".
// Each needs at least one whole line, or the MAT-file's text, in `head`.
bool isFieldTableText(std::string_view head, bool whole);
bool isColumnText(std::string_view head, bool whole);
bool isMatFile(std::string_view head);

// How much of a file is read to tell what it holds.
inline constexpr std::size_t kBytesToJudge = std::size_t{64} << 10;

// Whether writing to `path` can destroy nothing but plenvik's own output:
// true when nothing is there, when it is not a regular file (a device keeps
// nothing), when it is empty or cannot be read (opening it for writing then
// tells), and when it holds a field table, a column file, a MAT-file or a
// netCDF file that plenvik wrote (isNetcdfFileOfPlenvik, netcdf_output.h:
// never in a build without netCDF output).
bool mayOverwrite(const char* path);

// The message, one line, that refuses to overwrite `path`, given as the
// argument `argument` ("TABLE" or "OUTPUT").
std::string overwriteRefusal(std::string_view argument, const std::string& path);

// For the paths DEFINITION TABLE RAW OUTPUT: the refusal of the first of
// TABLE and OUTPUT that may not be overwritten; empty when both may. A path
// that leads to DEFINITION or RAW is left to the conversion, which refuses
// it in its own words.
std::string refusalOfPaths(const std::vector<std::string>& paths);

}  // namespace plenvik::cli
