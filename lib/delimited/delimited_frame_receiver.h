// What the delimited scan hands on for each frame that gives a line: its
// fields as texts. Where they go next, lines of column text or rows of
// numbers, is for the receiver to say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "values/delimited_field.h"

namespace plenvik {

// One delimited frame as the text of its fields, one delimiter apart: every
// delimiter in `text` separates two fields, so it holds `fieldCount` (at least
// one) fields. `zeroFields` are the fields that read as zero, in order, as
// views into `text`. All views are valid only during the call. `readableAfter`
// bytes after the text may be read too, as by copies of whole vectors that
// run past its end; what they hold means nothing.
struct DelimitedFrameText {
  std::string_view text;
  char delimiter;
  std::size_t fieldCount;
  std::span<const std::string_view> zeroFields;
  std::size_t readableAfter = 0;
};

// Where the bytes a scan was given lie in the raw log: from `start` on,
// except that `removed` bytes no frame needed were taken out at `cutAt`.
struct LogPositions {
  std::uint64_t start = 0;
  std::uint64_t cutAt = UINT64_MAX;
  std::uint64_t removed = 0;

  std::uint64_t inLog(std::uint64_t position) const {
    return start + position + (position >= cutAt ? removed : 0);
  }
};

class DelimitedFrameReceiver {
 public:
  virtual ~DelimitedFrameReceiver() = default;

  // One frame: one field per column. `position` is where its header begins,
  // from the start of the bytes the scan was given.
  virtual void delimitedFrame(std::span<const DelimitedField> fields, std::uint64_t position) = 0;

  // The same, as one text. Receivers that can use the text whole override
  // this; by default it is split into fields for delimitedFrame.
  virtual void delimitedText(const DelimitedFrameText& frame, std::uint64_t position);

  // True once the output behind the receiver has failed; the scan then stops.
  virtual bool failed() const = 0;

 private:
  std::vector<DelimitedField> splitFields_;
};

}  // namespace plenvik
