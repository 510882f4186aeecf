#include "sinks/text_column_sink.h"

#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#include "delimited/byte_set_masks.h"
#include "values/number_text.h"

namespace plenvik {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kZeroText = "0.0";

// Inlined into the frame loop: this is the hot path of binary conversions.
inline std::size_t formatValue(const FieldValue& value, char* out) {
  switch (value.type) {
    case ColumnType::kInt16:
      return integerText(static_cast<std::int16_t>(value.bits), out);
    case ColumnType::kUInt16:
      return integerText(static_cast<std::uint16_t>(value.bits), out);
    case ColumnType::kInt32:
      return integerText(static_cast<std::int32_t>(value.bits), out);
    case ColumnType::kUInt32:
      return integerText(static_cast<std::uint32_t>(value.bits), out);
    case ColumnType::kFloat32:
      return fixedText(std::bit_cast<float>(static_cast<std::uint32_t>(value.bits)), out);
    case ColumnType::kFloat64:
      return fixedText(std::bit_cast<double>(value.bits), out);
    case ColumnType::kNone:
    case ColumnType::kText:
      break;
  }
  std::memcpy(out, kZeroText.data(), kZeroText.size());
  return kZeroText.size();
}

}  // namespace

std::size_t valueText(const FieldValue& value, char* out) { return formatValue(value, out); }

TextColumnSink::TextColumnSink(std::FILE* stream) : out_(stream) {}

TextColumnSink::TextColumnSink(FileHandle owned, std::FILE* stream)
    : owned_(std::move(owned)), out_(stream) {}

std::unique_ptr<TextColumnSink> TextColumnSink::create(const char* path) {
  FileHandle file(std::fopen(path, "wb"));
  if (!file) return nullptr;
  std::FILE* const stream = file.get();
  return std::unique_ptr<TextColumnSink>(new TextColumnSink(std::move(file), stream));
}

void TextColumnSink::begin(const ColumnSet& columns) {
  // At most 1023 values: a line always fits the writer's buffer.
  longestBinaryLine_ = columns.columns.size() * (kMaxFixedText + 1) + kLineEnd.size();
}

void TextColumnSink::binaryFrame(std::span<const FieldValue> values, bool /*checksumsHeld*/) {
  char* const line = out_.reserve(longestBinaryLine_);
  char* cursor = line;
  for (const FieldValue& value : values) {
    cursor += formatValue(value, cursor);
    *cursor++ = ' ';
  }
  std::memcpy(cursor, kLineEnd.data(), kLineEnd.size());
  out_.commit(static_cast<std::size_t>(cursor - line) + kLineEnd.size());
}

std::size_t longestDelimitedLine(std::span<const DelimitedField> fields) {
  if (fields.empty()) return kLineEnd.size();
  const char* const textBegin = fields.front().text.data();
  const char* const textEnd = fields.back().text.data() + fields.back().text.size();
  return static_cast<std::size_t>(textEnd - textBegin) + kZeroText.size() * fields.size() +
         kLineEnd.size();
}

std::size_t writeDelimitedLine(std::span<const DelimitedField> fields, char* out) {
  if (fields.empty()) {
    std::memcpy(out, kLineEnd.data(), kLineEnd.size());
    return kLineEnd.size();
  }
  // The fields lie in one text, one delimiter apart. The line is that text
  // with delimiters turned into blanks and zero fields into the zero text:
  // runs of fields that stay as they are go out in one copy.
  const char* const textEnd = fields.back().text.data() + fields.back().text.size();
  char* cursor = out;
  const char* runStart = fields.front().text.data();
  std::size_t nextSeparator = 1;  // the delimiter in front of fields[1]
  const auto copyRunUpTo = [&](const char* runEnd) {
    std::memcpy(cursor, runStart, static_cast<std::size_t>(runEnd - runStart));
    for (; nextSeparator < fields.size() && fields[nextSeparator].text.data() - 1 < runEnd;
         ++nextSeparator) {
      cursor[fields[nextSeparator].text.data() - 1 - runStart] = ' ';
    }
    cursor += runEnd - runStart;
  };
  for (const DelimitedField& field : fields) {
    if (field.readsAsZero && field.text != kZeroText) {
      copyRunUpTo(field.text.data());
      std::memcpy(cursor, kZeroText.data(), kZeroText.size());
      cursor += kZeroText.size();
      runStart = field.text.data() + field.text.size();
    }
  }
  copyRunUpTo(textEnd);
  std::memcpy(cursor, kLineEnd.data(), kLineEnd.size());
  cursor += kLineEnd.size();
  return static_cast<std::size_t>(cursor - out);
}

std::size_t longestDelimitedLine(const DelimitedFrameText& frame) {
  return frame.text.size() + kZeroText.size() * frame.zeroFields.size() + kLineEnd.size();
}

std::size_t writeDelimitedLine(const DelimitedFrameText& frame, char* out) {
  char* cursor = out;
  const char* runStart = frame.text.data();
  const auto copyRunUpTo = [&](const char* runEnd) {
    const auto length = static_cast<std::size_t>(runEnd - runStart);
    copyReplacingByte(cursor, runStart, length, frame.delimiter, ' ');
    cursor += length;
  };
  for (const std::string_view field : frame.zeroFields) {
    if (field == kZeroText) continue;
    copyRunUpTo(field.data());
    std::memcpy(cursor, kZeroText.data(), kZeroText.size());
    cursor += kZeroText.size();
    runStart = field.data() + field.size();
  }
  copyRunUpTo(frame.text.data() + frame.text.size());
  std::memcpy(cursor, kLineEnd.data(), kLineEnd.size());
  cursor += kLineEnd.size();
  return static_cast<std::size_t>(cursor - out);
}

template <typename Frame>
void TextColumnSink::writeDelimited(const Frame& frame) {
  const std::size_t longestLine = longestDelimitedLine(frame);
  if (longestLine <= OutputWriter::kBufferSize) {
    out_.commit(writeDelimitedLine(frame, out_.reserve(longestLine)));
    return;
  }
  std::string spill(longestLine, '\0');  // a line too long for the writer's buffer
  spill.resize(writeDelimitedLine(frame, spill.data()));
  out_.append(spill);
}

void TextColumnSink::delimitedText(const DelimitedFrameText& frame) { writeDelimited(frame); }

void TextColumnSink::delimitedFrame(std::span<const DelimitedField> fields) {
  writeDelimited(fields);
}

bool TextColumnSink::finish(const ConversionStats& /*stats*/, bool /*complete*/) {
  // What was converted stays, even when the conversion failed later on.
  const bool written = out_.finish();
  return owned_.close() && written;
}

}  // namespace plenvik
