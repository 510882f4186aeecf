// What each output stores a ValueClass as: one table, a row per class and a
// column per file type, that every output and front-end looks its own type
// up in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plenvik/description.h"

namespace plenvik {

// The types of netCDF variables that columns take; kByte is signed.
enum class NetcdfType : std::uint8_t {
  kByte,
  kShort,
  kUShort,
  kInt,
  kUInt,
  kUInt64,
  kFloat,
  kDouble,
  kUByte,
  kInt64,
};

struct ValueClassTypes {
  std::string_view name;  // MATLAB's class name, as valueClassName gives it
  std::size_t size;       // bytes per value
  // The MAT-file's array class and data type, numbered as the MAT-file
  // format numbers them (as matio's MAT_C_ and MAT_T_ and MATLAB's mxClassID
  // do); a logical is stored as uint8 and flagged logical.
  std::uint8_t matClass;
  std::uint8_t matType;
  NetcdfType netcdfType;  // a logical is a netCDF byte
  // numpy's dtype names: of the values in memory, and of the netCDF
  // variable (a logical's verdicts are "bool" in memory, "int8" in the file).
  std::string_view numpyType;
  std::string_view netcdfNumpyType;
};

// The row of `valueClass`.
const ValueClassTypes& typesOf(ValueClass valueClass);

}  // namespace plenvik
