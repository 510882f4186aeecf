// The guard against a swapped order of paths: TABLE and OUTPUT are
// overwritten only when they hold what plenvik itself writes there, so that
// `plenvik DEF RAW TABLE OUT`, say, cannot turn a raw log into a field table,
// and a block device (a disk) is never written unasked. Every front-end asks
// it before a conversion; only the words of the override ("--force",
// "force=True") are the front-end's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plenvik {

// What plenvik writes, told by a file's bytes: `head` holds the whole file
// when `whole`, else its start (a last line may be cut, at any length).
//  - A field table: lines of seven texts separated by tabs (a text of at
//    most 15 bytes, which may hold a tab itself), the last text NONE, COUNT
//    or OPTIC2, each line ended by LF or CR LF.
//  - A column file: lines ended by CR LF of texts separated by single blanks
//    (a line may end in a blank), each text beginning with a number as strtod
//    reads one (a sign, then a digit, a point and a digit, "inf" or "nan")
//    and holding no tab, comma or zero byte. A line may be empty; a start
//    that holds no whole line is one when it begins such a line.
// A MAT-file or netCDF file of plenvik's is told by the marks outside its
// HDF5 data (isMatFileOfPlenvik, isNetcdfFileOfPlenvik in the library's
// sinks).
bool isFieldTableText(std::string_view head, bool whole);
bool isColumnText(std::string_view head, bool whole);

// How much of a file's start, and of its end, is read to tell what it holds.
inline constexpr std::size_t kBytesToJudge = std::size_t{64} << 10;

// The two paths that a conversion writes.
enum class OutputSlot : std::uint8_t { kTable, kOutput };

// Whether writing to `path` as `slot` can destroy nothing but plenvik's own
// output of that slot: true when nothing is there, for a character device
// (the null device keeps nothing), a pipe or a folder (opening it tells),
// for an empty file or one that cannot be read, and when the file holds a
// field table (TABLE) or a column file, a MAT-file or a netCDF file of
// plenvik's (OUTPUT). False for a block device.
bool mayOverwrite(const char* path, OutputSlot slot);

// Why a TABLE or OUTPUT path is left alone.
struct OutputRefusal {
  enum class Reason : std::uint8_t { kNotPlenviks, kBlockDevice };
  OutputSlot slot = OutputSlot::kTable;
  Reason reason = Reason::kNotPlenviks;
  std::string path;
};

// For the paths DEFINITION TABLE RAW OUTPUT: the refusal of the first of
// TABLE and OUTPUT that may not be overwritten; nothing when both may. A
// path that leads to DEFINITION or RAW is left to the conversion, which
// refuses it in its own words.
std::optional<OutputRefusal> refusalOfOutputs(const char* definitionPath, const char* tablePath,
                                              const char* rawPath, const char* outputPath);

// The message, one line ending in "\n", that reports `refusal`; it names
// `override` (the option or keyword that overwrites all the same) when that
// is not empty.
std::string refusalMessage(const OutputRefusal& refusal, std::string_view override);

}  // namespace plenvik
