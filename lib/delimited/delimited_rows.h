// Delimited frames as rows of numbers, for the sinks that keep values rather
// than text.
#pragma once

#include <functional>
#include <span>

#include "delimited/delimited_frame_receiver.h"
#include "plenvik/frame_sink.h"
#include "plenvik/row_block.h"
#include "values/frame_fields.h"

namespace plenvik {

// Writes each frame's values (delimitedValues) and its header's position in
// the log (by `positions`) as one row of `block`, which it borrows and whose
// columns are the frame's fields (doubles), then the frame offsets; hands the
// block to `whenFull` once it is full, which must leave it with room. Fails
// when `watched` (if any) has failed. A frame given as one text is read
// straight into the block, field by field, without splitting it first: the
// same values as its fields would give.
class DelimitedRowWriter final : public DelimitedFrameReceiver {
 public:
  // `kernels`: the vector reading of short frame texts, none for the word
  // reading alone.
  DelimitedRowWriter(RowBlock& block, std::function<void(RowBlock&)> whenFull,
                     const FrameSink* watched, LogPositions positions = {},
                     const FrameFieldKernels* kernels = frameFieldKernels())
      : block_(block),
        whenFull_(std::move(whenFull)),
        watched_(watched),
        positions_(positions),
        kernels_(kernels) {}

  void delimitedFrame(std::span<const DelimitedField> fields, std::uint64_t position) override;
  void delimitedText(const DelimitedFrameText& frame, std::uint64_t position) override;
  bool failed() const override { return watched_ != nullptr && watched_->failed(); }

 private:
  void endRow(std::size_t fieldCount, std::uint64_t position);

  RowBlock& block_;
  std::function<void(RowBlock&)> whenFull_;
  const FrameSink* watched_;
  LogPositions positions_;
  const FrameFieldKernels* kernels_;
};

}  // namespace plenvik
