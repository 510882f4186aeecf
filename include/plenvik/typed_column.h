// A column kept in memory as the values of its own C++ type, whatever its
// ValueClass, for a caller that reads the columns of a ColumnStore.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "plenvik/column_store.h"
#include "plenvik/description.h"

namespace plenvik {

// One alternative per ValueClass, in the enumeration's order (the
// alternative's index is the class's number, so read it by index, as logical
// and uint8 share a type): int16, uint16, int32, uint32, single (float),
// double, logical (one byte, 0 or 1), uint64, int8, uint8, int64.
using TypedColumn =
    std::variant<std::vector<std::int16_t>, std::vector<std::uint16_t>, std::vector<std::int32_t>,
                 std::vector<std::uint32_t>, std::vector<float>, std::vector<double>,
                 std::vector<std::uint8_t>, std::vector<std::uint64_t>, std::vector<std::int8_t>,
                 std::vector<std::uint8_t>, std::vector<std::int64_t>>;

// The store's rows() values of `column` (an index into
// store.description().columns), as the vector of its class's type; an empty
// vector of double when there is no such column. Throws std::bad_alloc when
// memory runs out.
TypedColumn typedColumn(const ColumnStore& store, std::size_t column);

}  // namespace plenvik
