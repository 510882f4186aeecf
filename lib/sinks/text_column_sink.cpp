#include "sinks/text_column_sink.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace plenvik {

TextColumnSink::TextColumnSink(std::FILE* stream) : out_(stream) {}

TextColumnSink::TextColumnSink(FileHandle owned, std::FILE* stream,
                               std::optional<ReplacementFile> replacement)
    : owned_(std::move(owned)), replacement_(std::move(replacement)), out_(stream) {}

std::unique_ptr<TextColumnSink> TextColumnSink::create(const char* path) {
  std::optional<ReplacementFile> replacement;
  if (ReplacementFile::canReplace(path)) {
    std::optional<ReplacementFile> made = ReplacementFile::create(path);
    if (!made) return nullptr;
    replacement.emplace(std::move(*made));
  }
  FileHandle file(std::fopen(replacement ? replacement->temporaryPath().c_str() : path, "wb"));
  if (!file) return nullptr;
  std::FILE* const stream = file.get();
  return std::unique_ptr<TextColumnSink>(
      new TextColumnSink(std::move(file), stream, std::move(replacement)));
}

void TextColumnSink::begin(const Description& description) { rowText_.emplace(description); }

void TextColumnSink::rows(const RowBlock& block) {
  // A line always fits the writer's buffer.
  rowText_->writeLines(
      block, [this](std::size_t length) { return out_.reserve(length); },
      [this](std::size_t length) { out_.commit(length); });
}

char* TextColumnSink::reserve(std::size_t length) {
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
  if (!lines.empty()) out_.appendBlock(lines);
}

bool TextColumnSink::finish(const Description& /*description*/, bool complete) {
  const bool flushed = out_.finish();
  const bool written = owned_.close() && flushed;
  // A file takes the text only when it is whole; a device or a pipe keeps
  // what reached it.
  if (replacement_ && !replacement_->commitIfComplete(complete && written) && complete) {
    return false;
  }
  return written;
}

}  // namespace plenvik
