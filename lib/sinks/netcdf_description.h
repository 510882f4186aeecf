// What plenvik's netCDF file holds, told by the Description alone: its
// variables with their types and attributes, and its global attributes. The
// netCDF sink writes it; Python's read_dataset builds its Dataset from it,
// so that the two cannot drift apart. Needs no netCDF library.
//
// The file:
//  - one unlimited dimension, `frame`;
//  - one variable per column of the Description, under its variable name (the
//    MAT-file's, never `frame`, so no column becomes the dimension's
//    coordinate), in its own type (typesOf(...).netcdfType); each field with
//    `units` (the record's second token) and `long_name` (the record's
//    name), decoded as definitionTextAsUtf8 says; the delimited fields
//    declare `_FillValue` NaN (a field whose text begins with no number);
//  - for a binary instrument with a checksum, the byte variable `checksum_ok`
//    with CF `flag_values` 0 1 and `flag_meanings` "mismatch match";
//  - the uint64 variable `frame_offset`: where each frame's header begins in
//    the raw log, in bytes;
//  - global attributes: Conventions "CF-1.10", title, source (instrument,
//    header, definition file), history (UTC time and plenvik's version), the
//    counts of --stats by the description's member names as 64-bit integers
//    (wrong_field_counts: K by 2 values, fields seen then frames), and last
//    `plenvik_complete`, the integer 1, which tells a reader that the
//    conversion ended whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "plenvik/description.h"
#include "plenvik/value_class_types.h"

namespace plenvik {

// A number in the type it was given in; converted to a variable's type when
// used, refused when that type cannot hold it exactly.
using NetcdfNumber = std::variant<std::int64_t, std::uint64_t, double>;

struct NetcdfVariableDefinition {
  std::string name;
  NetcdfType type = NetcdfType::kDouble;
  std::string units;     // the attribute "units"; left out when empty
  std::string longName;  // the attribute "long_name"; left out when empty
  // The attribute "_FillValue", which readers take as "no value". Without
  // it, every value the type can hold is data: the library's default fill
  // value is then switched off too, as some readers (netCDF4-python) would
  // otherwise hide data equal to it.
  std::optional<NetcdfNumber> fillValue;
  // CF flags, for a kByte variable only (a verdict per frame): the
  // attributes "flag_values" and "flag_meanings" (one blank-separated word
  // per value); left out when flagValues is empty.
  std::vector<std::int8_t> flagValues;
  std::string flagMeanings;
};

// A global attribute: a text (UTF-8) or 64-bit integers.
struct NetcdfAttribute {
  std::string name;
  std::variant<std::string, std::vector<std::int64_t>> value;
};

inline constexpr const char* kNetcdfCompleteAttribute = "plenvik_complete";

// The variables, one per column of `description`, in its order.
std::vector<NetcdfVariableDefinition> netcdfVariables(const Description& description);

// The global attributes of a finished conversion's `description`, in the
// order they are written, `plenvik_complete` last; `history` as given.
std::vector<NetcdfAttribute> netcdfGlobalAttributes(const Description& description,
                                                    std::string_view history);

// "<UTC time, ISO 8601> plenvik <version>: converted", the history of a file
// written now.
std::string netcdfHistoryNow(std::string_view version);

}  // namespace plenvik
