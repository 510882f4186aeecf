#include "delimited/delimited_rows.h"

#include <algorithm>
#include <cstring>

#include "values/field_values.h"

namespace plenvik {

void DelimitedRowWriter::delimitedFrame(std::span<const DelimitedField> fields,
                                        std::uint64_t position) {
  const std::size_t row = block_.rows();
  constexpr std::size_t kFieldsAtOnce = 64;
  double values[kFieldsAtOnce];
  for (std::size_t first = 0; first < fields.size(); first += kFieldsAtOnce) {
    const std::size_t count = std::min(kFieldsAtOnce, fields.size() - first);
    delimitedValues(fields.subspan(first, count), values);
    for (std::size_t i = 0; i < count; ++i) {
      std::memcpy(block_.columnData(first + i) + row * sizeof(double), &values[i],
                  sizeof(double));
    }
  }
  const std::uint64_t offset = positions_.inLog(position);
  std::memcpy(block_.columnData(fields.size()) + row * sizeof offset, &offset, sizeof offset);
  block_.addRow();
  if (block_.full()) whenFull_(block_);
}

}  // namespace plenvik
