// The column text: one line of numbers per frame, as MATLAB's and Octave's
// `load` read it.
#pragma once

#include <cstdio>
#include <memory>

#include "plenvik/file_handle.h"
#include "plenvik/frame_sink.h"
#include "sinks/output_writer.h"

namespace plenvik {

// Binary frames: every value followed by one blank, each value in exactly the
// text that the C format of its record's printFormat gives ("%hd", "%hu",
// "%d", "%u", "%f"), "0.0" for a field that is not decoded. Delimited frames:
// the fields separated by single blanks, a field that reads as zero written
// as "0.0". Every line ends in CR LF, whatever the platform.
class TextColumnSink final : public FrameSink {
 public:
  // Writes to `stream` (open for binary writing) and flushes it at the end;
  // borrows the stream and never closes it.
  explicit TextColumnSink(std::FILE* stream);

  // Creates or empties the file at `path` and owns it: finish() closes it.
  // Nothing when the file cannot be opened for writing.
  static std::unique_ptr<TextColumnSink> create(const char* path);

  void begin(const ColumnSet& columns) override;
  void binaryFrame(std::span<const FieldValue> values, bool checksumsHeld) override;
  void delimitedFrame(std::span<const DelimitedField> fields) override;
  void delimitedText(const DelimitedFrameText& frame) override;
  bool failed() const override { return out_.failed(); }
  // Lines made elsewhere by writeDelimitedLine, written as they are.
  void writeLines(std::string_view lines) {
    if (!lines.empty()) out_.appendBlock(lines);
  }
  bool finish(const ConversionStats& stats, bool complete) override;
  std::uint64_t bytesWritten() const override { return out_.bytesWritten(); }

 private:
  TextColumnSink(FileHandle owned, std::FILE* stream);
  template <typename Frame>
  void writeDelimited(const Frame& frame);

  FileHandle owned_;
  OutputWriter out_;
  std::size_t longestBinaryLine_ = 2;
};

// The longest line that writeDelimitedLine can make of `fields`.
std::size_t longestDelimitedLine(std::span<const DelimitedField> fields);

// The line of one delimited frame, written to `out` (at least
// longestDelimitedLine(fields) bytes); returns its length.
std::size_t writeDelimitedLine(std::span<const DelimitedField> fields, char* out);

// The longest line that writeDelimitedLine can make of `frame`.
std::size_t longestDelimitedLine(const DelimitedFrameText& frame);

// The line of one delimited frame given as one text, the same bytes as of its
// fields, written to `out` (at least longestDelimitedLine(frame) bytes);
// returns its length.
std::size_t writeDelimitedLine(const DelimitedFrameText& frame, char* out);

// The text of one binary value, without the blank that follows it, written to
// `out` (at least kMaxFixedText bytes); returns its length.
std::size_t valueText(const FieldValue& value, char* out);

}  // namespace plenvik
