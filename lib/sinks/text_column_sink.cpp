#include "sinks/text_column_sink.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace plenvik {

namespace {

constexpr std::uint64_t kDropEarlierFileAfter = std::uint64_t{4} << 20;

}  // namespace

TextColumnSink::TextColumnSink(std::FILE* stream) : out_(stream, false) {}

TextColumnSink::TextColumnSink(FileHandle owned, std::FILE* stream, OutputFile output)
    : owned_(std::move(owned)), output_(std::move(output)), out_(stream, output_->replacesFile()) {}

std::unique_ptr<TextColumnSink> TextColumnSink::create(const char* path) {
  std::optional<OutputFile> output = OutputFile::open(path, true);
  if (!output) return nullptr;
  FileHandle file(std::fopen(output->writePath().c_str(), "wb"));
  if (!file) return nullptr;
  output->settleTruncation();
  std::FILE* const stream = file.get();
  return std::unique_ptr<TextColumnSink>(
      new TextColumnSink(std::move(file), stream, std::move(*output)));
}

void TextColumnSink::begin(const Description& description) { rowText_.emplace(description); }

void TextColumnSink::rows(const RowBlock& block) {
  // A line always fits the writer's buffer.
  rowText_->writeLines(
      block, [this](std::size_t length) { return out_.reserve(length); },
      [this](std::size_t length) { out_.commit(length); });
}

char* TextColumnSink::reserve(std::size_t length) {
  // The writer can reserve at most kBufferSize (524288) bytes. A longer line is collected in
  // spill_, and spilled_ tells the commit() that follows where the bytes lie.
  spilled_ = length > OutputWriter::kBufferSize;
  if (!spilled_) return out_.reserve(length);
  spill_.resize(length);
  return spill_.data();
}

void TextColumnSink::commit(std::size_t length) {
  if (!spilled_) {
    out_.commit(length);
    return;
  }
  out_.append(std::string_view(spill_.data(), length));
  spilled_ = false;
}

void TextColumnSink::write(std::string_view lines) {
  // Blocks of lines come from a conversion that scans on other threads
  // meanwhile: the earlier file's pages are dropped now, while they scan,
  // rather than all at the rename, after the last of them. Only once the
  // output has grown large: a small earlier file costs its rename little.
  if (!earlierFileDropped_ && output_ && out_.bytesWritten() >= kDropEarlierFileAfter) {
    earlierFileDropped_ = true;
    output_->dropCachedEarlierFile();
  }
  if (!lines.empty()) out_.appendBlock(lines);
}

bool TextColumnSink::finish(const Description& /*description*/, bool complete) {
  const bool flushed = out_.finish();
  // close() stands first so that it runs even after a failed flush. The file must be flushed and
  // closed before end() may move it into place.
  const bool written = owned_.close() && flushed;
  return output_ ? output_->end(complete, written) : written;
}

}  // namespace plenvik
