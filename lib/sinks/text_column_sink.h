// The column text: one line of numbers per frame, as MATLAB's and Octave's
// `load` read it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "plenvik/file_handle.h"
#include "plenvik/frame_sink.h"
#include "sinks/output_file.h"
#include "sinks/output_writer.h"
#include "sinks/row_text.h"

namespace plenvik {

// Binary frames, which come as rows: every field followed by one blank, each
// value in exactly the text that the C format of its type
// gives ("%hhd", "%hd", "%d", "%lld", their unsigned counterparts, "%f"),
// "0.0" for a column whose description says zeroText. Delimited frames,
// which come as lines through lineOutput(): the fields separated by single
// blanks, a field that reads as zero written as "0.0". Every line ends in
// CR LF, whatever the platform.
class TextColumnSink final : public FrameSink, private LineOutput {
 public:
  // Writes to `stream` (open for binary writing) and flushes it at the end;
  // borrows the stream and never closes it.
  explicit TextColumnSink(std::FILE* stream);

  // Writes the output at `path` and owns it: finish() closes it. A regular
  // file, or a path where nothing is yet, gets the column text whole or not
  // at all: it is written beside the path and takes its name only when the
  // conversion is complete (ReplacementFile); a device or a pipe takes the
  // lines as they come. A file that replaces another is written back as it
  // goes (OutputWriter's writeBackEarly), as the typed outputs' are. Nothing
  // when the file cannot be opened for writing.
  static std::unique_ptr<TextColumnSink> create(const char* path);

  void begin(const Description& description) override;
  void rows(const RowBlock& block) override;
  LineOutput* lineOutput() override { return this; }
  bool failed() const override { return out_.failed(); }
  bool finish(const Description& description, bool complete) override;
  std::uint64_t bytesWritten() const override { return out_.bytesWritten(); }

 private:
  TextColumnSink(FileHandle owned, std::FILE* stream, OutputFile output);

  char* reserve(std::size_t length) override;
  void commit(std::size_t length) override;
  void write(std::string_view lines) override;

  FileHandle owned_;
  std::optional<OutputFile> output_;  // none for a stream of the caller's
  OutputWriter out_;
  std::optional<RowText> rowText_;  // set by begin()
  std::string spill_;               // a line too long for the writer's buffer
  bool spilled_ = false;
  bool earlierFileDropped_ = false;
};

}  // namespace plenvik
