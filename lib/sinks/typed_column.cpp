#include "plenvik/typed_column.h"

#include <utility>

namespace plenvik {

namespace {

template <typename T>
TypedColumn copied(const ColumnStore& store, std::size_t column) {
  std::vector<T> values(store.rows());
  if (!values.empty()) store.copyColumn(column, values.data());
  return values;
}

}  // namespace

TypedColumn typedColumn(const ColumnStore& store, std::size_t column) {
  const std::vector<ColumnDescription>& columns = store.description().columns;
  if (column >= columns.size()) return std::vector<double>();
  static_assert(sizeof(float) == 4 && sizeof(double) == 8, "single and double are IEEE 754");
  switch (columns[column].valueClass) {
    case ValueClass::kInt16:
      return copied<std::int16_t>(store, column);
    case ValueClass::kUInt16:
      return copied<std::uint16_t>(store, column);
    case ValueClass::kInt32:
      return copied<std::int32_t>(store, column);
    case ValueClass::kUInt32:
      return copied<std::uint32_t>(store, column);
    case ValueClass::kSingle:
      return copied<float>(store, column);
    case ValueClass::kDouble:
      break;
    case ValueClass::kLogical:
      return copied<std::uint8_t>(store, column);
    case ValueClass::kUInt64:
      return copied<std::uint64_t>(store, column);
  }
  return copied<double>(store, column);
}

}  // namespace plenvik
