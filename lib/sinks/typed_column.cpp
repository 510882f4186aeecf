/*
 * Copies one column of a store into a vector of the column's own value type. typedColumn() turns
 * the class known at run time into a template argument, and copied() uses that class's number as
 * an index into TypedColumn. The order of the variant's alternatives must therefore follow the
 * numbers of ValueClass.
 */
#include "plenvik/typed_column.h"

#include <utility>
#include <variant>

namespace plenvik {

namespace {

// The column as the alternative of its class's number.
template <ValueClass kClass>
TypedColumn copied(const ColumnStore& store, std::size_t column) {
  constexpr auto kIndex = static_cast<std::size_t>(kClass);
  using Values = std::variant_alternative_t<kIndex, TypedColumn>;
  Values values(store.rows());
  // A store without rows still gives a vector of the right type; the copy is skipped because
  // data() may be null then.
  if (!values.empty()) store.copyColumn(column, values.data());
  // Chosen by index, not by type, so this works even where two alternatives have the same type.
  return TypedColumn(std::in_place_index<kIndex>, std::move(values));
}

}  // namespace

TypedColumn typedColumn(const ColumnStore& store, std::size_t column) {
  const std::vector<ColumnDescription>& columns = store.description().columns;
  // With 3 columns, column 3 is already out of range. The result looks the same as a double column
  // without rows.
  if (column >= columns.size()) return std::vector<double>();
  static_assert(sizeof(float) == 4 && sizeof(double) == 8, "single and double are IEEE 754");
  switch (columns[column].valueClass) {
    case ValueClass::kInt16:
      return copied<ValueClass::kInt16>(store, column);
    case ValueClass::kUInt16:
      return copied<ValueClass::kUInt16>(store, column);
    case ValueClass::kInt32:
      return copied<ValueClass::kInt32>(store, column);
    case ValueClass::kUInt32:
      return copied<ValueClass::kUInt32>(store, column);
    case ValueClass::kSingle:
      return copied<ValueClass::kSingle>(store, column);
    case ValueClass::kDouble:
      break;
    case ValueClass::kLogical:
      return copied<ValueClass::kLogical>(store, column);
    case ValueClass::kUInt64:
      return copied<ValueClass::kUInt64>(store, column);
    case ValueClass::kInt8:
      return copied<ValueClass::kInt8>(store, column);
    case ValueClass::kUInt8:
      return copied<ValueClass::kUInt8>(store, column);
    case ValueClass::kInt64:
      return copied<ValueClass::kInt64>(store, column);
  }
  return copied<ValueClass::kDouble>(store, column);
}

}  // namespace plenvik
