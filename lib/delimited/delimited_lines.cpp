#include "delimited/delimited_lines.h"

#include <cstring>
#include <string_view>

#include "delimited/byte_set_masks.h"

namespace plenvik {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kZeroText = "0.0";

}  // namespace

std::size_t longestDelimitedLine(std::span<const DelimitedField> fields) {
  if (fields.empty()) return kLineEnd.size();
  const char* const textBegin = fields.front().text.data();
  const char* const textEnd = fields.back().text.data() + fields.back().text.size();
  // A zero field grows by three bytes at most, when it is empty: ",12" with its first field zero
  // allows 3 + 6 + 2 = 11 bytes, and its line takes 8.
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
    // The index carries over between runs, so each delimiter is blanked once, in the run that
    // holds it.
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
      // The next run begins at the delimiter after this field: "7,,5" with its middle field zero
      // goes out as "7 ", "0.0" and " 5".
      runStart = field.text.data() + field.text.size();
    }
  }
  copyRunUpTo(textEnd);
  std::memcpy(cursor, kLineEnd.data(), kLineEnd.size());
  cursor += kLineEnd.size();
  return static_cast<std::size_t>(cursor - out);
}

std::size_t longestDelimitedLine(const DelimitedFrameText& frame) {
  return frame.text.size() + kZeroText.size() * frame.zeroFields.size() + kLineEnd.size() +
         kVectorCopyReach;
}

std::size_t writeDelimitedLine(const DelimitedFrameText& frame, char* out) {
  char* cursor = out;
  const char* runStart = frame.text.data();
  const char* const textEnd = frame.text.data() + frame.text.size();
  // Every run ends at most at the text's end; whole vectors may read on past
  // it when the frame's bytes go on far enough, and write on into the room
  // kept for that past the line.
  const bool wholeVectors = frame.readableAfter >= kVectorCopyReach;
  const auto copyRunUpTo = [&](const char* runEnd) {
    const auto length = static_cast<std::size_t>(runEnd - runStart);
    if (wholeVectors) {
      copyReplacingByteInVectors(cursor, runStart, length, frame.delimiter, ' ');
    } else {
      copyReplacingByte(cursor, runStart, length, frame.delimiter, ' ');
    }
    cursor += length;
  };
  for (const std::string_view field : frame.zeroFields) {
    // A zero text written over itself changes nothing: no test needed.
    copyRunUpTo(field.data());
    std::memcpy(cursor, kZeroText.data(), kZeroText.size());
    cursor += kZeroText.size();
    runStart = field.data() + field.size();
  }
  copyRunUpTo(textEnd);
  std::memcpy(cursor, kLineEnd.data(), kLineEnd.size());
  cursor += kLineEnd.size();
  return static_cast<std::size_t>(cursor - out);
}

}  // namespace plenvik
