// The one description of a conversion's columns: built once by the library
// when the instrument's records are read, completed with the counts when the
// conversion ends, and translated, never rebuilt, by every output: the
// MAT-file's variables and its `plenvik_info`, plenvik_read's struct, the
// --stats summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plenvik/conversion_stats.h"

namespace plenvik {

// The class a column's values are kept in, named as MATLAB names it. A
// binary field keeps its own type; a field that is not decoded is a double
// 0; a delimited field is the double its text begins with.
enum class ValueClass : std::uint8_t {
  kInt16,
  kUInt16,
  kInt32,
  kUInt32,
  kSingle,
  kDouble,
  kLogical,  // one byte, 0 or 1
  kUInt64,
  kInt8,
  kUInt8,
  kInt64,
};

// Bytes per value.
std::size_t valueSize(ValueClass valueClass);
// "int16", "uint16", "int32", "uint32", "single", "double", "logical", "uint64",
// "int8", "uint8", "int64".
std::string_view valueClassName(ValueClass valueClass);

// The reserved variable names: the description's own, the checksum
// verdicts', the frame offsets', and the dimension's along which the netCDF
// file and xarray lay the rows (a variable of that name would become the
// dimension's coordinate); no field column is given any of them.
inline constexpr std::string_view kDescriptionName = "plenvik_info";
inline constexpr std::string_view kVerdictsName = "checksum_ok";
inline constexpr std::string_view kFrameOffsetName = "frame_offset";
inline constexpr std::string_view kFrameDimensionName = "frame";

enum class ColumnRole : std::uint8_t {
  kField,        // a record's values
  kVerdicts,     // whether every checksum byte of the frame matched
  kFrameOffset,  // where the frame's header begins in the raw log, in bytes
};

struct ColumnDescription {
  std::string recordName;    // the record's name (kVerdictsName for the verdicts)
  std::string variableName;  // a valid MATLAB name, unique among the columns
  std::string unit;          // the record's second token
  ValueClass valueClass = ValueClass::kDouble;
  ColumnRole role = ColumnRole::kField;
  // False for a binary field whose record gives no type: a double 0 that the
  // column text writes as "0.0".
  bool decoded = true;
  // True when the column text writes "0.0" for every value: a field that is
  // not decoded, and a big-endian integer of 1 or 8 bytes, whose values only
  // the typed outputs carry (the column text has always written it so).
  bool zeroText = false;
};

struct Description {
  InstrumentKind instrument = InstrumentKind::kUnknown;
  std::string header;          // the frame header text
  std::string definitionName;  // the definition file's name, without its folder
  // The fields in table order (every record after the instrument record,
  // checksum records left out), then the verdicts when the frames carry a
  // checksum, then the frame offsets.
  std::vector<ColumnDescription> columns;
  // What the scan counted; complete once the conversion has ended.
  ConversionStats counts;

  bool hasChecksum() const;
  // The columns of role kField, which come first.
  std::size_t fieldCount() const;
  // The column of `role`, which is there.
  std::size_t columnOf(ColumnRole role) const;
};

// Gives each field its variable name (the MATLAB name rule, the reserved
// names kept free) and appends the verdicts column when `hasChecksum`, then
// the frame offsets' column.
void finishColumns(Description& description, bool hasChecksum);

// One member of the description as the typed outputs store it, in order.
struct DescriptionMember {
  enum class Kind : std::uint8_t {
    kLogical,   // `logical`
    kText,      // `text`
    kTextList,  // `texts`, one per field column
    kNumbers,   // `numbers`: `rows` by `columns`, column-major
  };
  std::string_view name;
  Kind kind = Kind::kLogical;
  bool logical = false;
  std::string text;
  std::vector<std::string> texts;
  std::vector<double> numbers;
  std::size_t rows = 1;
  std::size_t columns = 1;
};

// complete (true), instrument, header, names, variables, units, has_checksum,
// the counts (countFields' members, one number each; those of the other kind
// of instrument are 0), then wrong_field_counts (K by 2: fields seen, frames)
// when K > 0.
std::vector<DescriptionMember> descriptionMembers(const Description& description);

}  // namespace plenvik
