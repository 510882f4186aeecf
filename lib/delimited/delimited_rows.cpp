#include "delimited/delimited_rows.h"

#include <algorithm>
#include <cstring>

#include "values/field_values.h"
#include "values/frame_fields.h"
#include "values/text_fields.h"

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
      std::memcpy(block_.columnData(first + i) + row * sizeof(double), &values[i], sizeof(double));
    }
  }
  endRow(fields.size(), position);
}

void DelimitedRowWriter::delimitedText(const DelimitedFrameText& frame, std::uint64_t position) {
  // A frame whose fields are not the block's columns is split as any other
  // receiver would split it.
  if (frame.fieldCount + 1 != block_.columnCount()) {
    DelimitedFrameReceiver::delimitedText(frame, position);
    return;
  }
  const std::size_t row = block_.rows();
  if (kernels_ != nullptr && frame.text.size() <= kFrameFieldsLongestText &&
      frame.fieldCount <= kFrameFieldsMost &&
      frame.text.size() + frame.readableAfter >= kFrameFieldsReach) {
    double values[kFrameFieldsMost];
    kernels_->read(frame.text, frame.delimiter, frame.zeroFields, frame.fieldCount, values);
    // The row's place in each column from one pointer and the columns'
    // distance (all of 8-byte values, RowBlock's layout), which stay in
    // registers: stores of bytes might alias the block's own members, which
    // the compiler would otherwise read again for every column.
    std::byte* const at = block_.columnData(0) + row * sizeof(double);
    const std::size_t apart = block_.capacity() * sizeof(double);
    for (std::size_t column = 0; column < frame.fieldCount; ++column) {
      std::memcpy(at + column * apart, &values[column], sizeof(double));
    }
  } else {
    readTextFields<true>(frame.text, frame.delimiter, frame.zeroFields, frame.fieldCount,
                         [this, row](std::size_t column, double value) {
                           std::memcpy(block_.columnData(column) + row * sizeof value, &value,
                                       sizeof value);
                         });
  }
  endRow(frame.fieldCount, position);
}

void DelimitedRowWriter::endRow(std::size_t fieldCount, std::uint64_t position) {
  const std::size_t row = block_.rows();
  const std::uint64_t offset = positions_.inLog(position);
  std::memcpy(block_.columnData(fieldCount) + row * sizeof offset, &offset, sizeof offset);
  block_.addRow();
  if (block_.full()) whenFull_(block_);
}

}  // namespace plenvik
