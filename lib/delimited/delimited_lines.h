// Delimited frames as lines of column text: the fields separated by single
// blanks, a field that reads as zero written as "0.0", every line ended by
// CR LF, whatever the platform.
#pragma once

#include <cstddef>
#include <span>

#include "delimited/delimited_frame_receiver.h"
#include "plenvik/frame_sink.h"

namespace plenvik {

// The longest line that writeDelimitedLine can make of `fields`.
std::size_t longestDelimitedLine(std::span<const DelimitedField> fields);

// The line of one delimited frame, written to `out` (at least
// longestDelimitedLine(fields) bytes); returns its length.
std::size_t writeDelimitedLine(std::span<const DelimitedField> fields, char* out);

// The room that writeDelimitedLine needs for the line of `frame`: its longest
// line, and past it the bytes that the copies of whole vectors may write.
std::size_t longestDelimitedLine(const DelimitedFrameText& frame);

// The line of one delimited frame given as one text, the same bytes as of its
// fields, written to `out` (at least longestDelimitedLine(frame) bytes);
// returns its length.
std::size_t writeDelimitedLine(const DelimitedFrameText& frame, char* out);

// Writes each frame's line to a LineOutput, which it borrows; fails when
// `watched` (if any) has failed.
class DelimitedLineWriter final : public DelimitedFrameReceiver {
 public:
  DelimitedLineWriter(LineOutput& out, const FrameSink* watched) : out_(out), watched_(watched) {}

  void delimitedFrame(std::span<const DelimitedField> fields, std::uint64_t) override {
    out_.commit(writeDelimitedLine(fields, out_.reserve(longestDelimitedLine(fields))));
  }
  void delimitedText(const DelimitedFrameText& frame, std::uint64_t) override {
    out_.commit(writeDelimitedLine(frame, out_.reserve(longestDelimitedLine(frame))));
  }
  bool failed() const override { return watched_ != nullptr && watched_->failed(); }

 private:
  LineOutput& out_;
  const FrameSink* watched_;
};

}  // namespace plenvik
