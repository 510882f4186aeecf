#include "delimited_converter.h"

#include <array>
#include <cstring>
#include <vector>

#include "output_writer.h"
#include "raw_log_window.h"
#include "scan_end.h"
#include "zero_text.h"

namespace plenvik {

namespace {

// One field per record after the instrument record.
constexpr std::size_t kMaxFields = kMaxFieldRecords - 1;
constexpr std::string_view kZeroText = "0.0";
constexpr std::string_view kLineEnd = "\r\n";

enum class FrameVerdict { kConverted, kBlankOrTab, kWrongFieldCount };

// The bytes that matter in a frame, classified once per conversion so that a
// frame is read in one pass. A zero byte ends the text before anything after
// it counts; a blank or tab refuses the frame; the delimiter splits fields;
// an exponent mark is noted because without one a field that begins with a
// non-zero digit cannot read as zero.
class FrameBytes {
 public:
  enum Class : unsigned char { kOrdinary, kExponentMark, kDelimiter, kBlankOrTab, kTextEnd };

  explicit FrameBytes(char delimiter) {
    classes_['e'] = kExponentMark;
    classes_['E'] = kExponentMark;
    classes_[static_cast<unsigned char>(delimiter)] = kDelimiter;
    classes_[' '] = kBlankOrTab;
    classes_['\t'] = kBlankOrTab;
    classes_[0] = kTextEnd;
  }
  Class of(char byte) const { return classes_[static_cast<unsigned char>(byte)]; }

 private:
  std::array<Class, 256> classes_{};
};

bool isNonZeroDigit(char c) { return c >= '1' && c <= '9'; }

// The zero test, shortened for the common field that begins with a non-zero
// digit in a frame without exponents.
bool readsAsZero(std::string_view field, bool frameHasExponentMark) {
  if (!frameHasExponentMark && !field.empty()) {
    const bool signedField = field[0] == '-' || field[0] == '+';
    if (isNonZeroDigit(field[0]) || (signedField && field.size() > 1 && isNonZeroDigit(field[1]))) {
      return false;
    }
  }
  return isZeroNumberText(field);
}

// Writes the line of one frame (the bytes from the header up to the
// terminator), or says why the frame gives none. `delimiters` is scratch space.
FrameVerdict convertFrame(std::string_view frame, const FrameBytes& bytes,
                          std::size_t expectedFields, OutputWriter& out,
                          std::vector<std::size_t>& delimiters, std::size_t& fieldsSeen) {
  delimiters.clear();
  std::size_t textLength = frame.size();
  bool hasExponentMark = false;
  for (std::size_t at = 0; at < frame.size(); ++at) {
    const FrameBytes::Class byteClass = bytes.of(frame[at]);
    if (byteClass == FrameBytes::kOrdinary) continue;
    if (byteClass == FrameBytes::kExponentMark) {
      hasExponentMark = true;
    } else if (byteClass == FrameBytes::kTextEnd) {
      textLength = at;
      break;
    } else if (byteClass == FrameBytes::kBlankOrTab) {
      return FrameVerdict::kBlankOrTab;
    } else if (delimiters.size() < kMaxFields) {
      // Past the last field allowed, delimiters are ordinary text of that field.
      delimiters.push_back(at);
    }
  }
  fieldsSeen = delimiters.size();
  if (fieldsSeen != expectedFields) return FrameVerdict::kWrongFieldCount;
  if (fieldsSeen == 0) {
    out.append(kLineEnd);
    return FrameVerdict::kConverted;
  }

  const std::string_view text = frame.substr(0, textLength);
  // The line is the text after the first delimiter with delimiters turned
  // into blanks and zero fields into the zero text. Runs of fields that stay
  // as they are go out in one copy; each field may grow to the zero text.
  const std::size_t longestLine = text.size() + kZeroText.size() * fieldsSeen + kLineEnd.size();
  std::string spill;  // for a line too long for the writer's buffer
  char* const line = longestLine <= OutputWriter::kBufferSize
                         ? out.reserve(longestLine)
                         : (spill.resize(longestLine), spill.data());
  char* cursor = line;
  std::size_t runStart = delimiters[0] + 1;
  std::size_t nextSeparator = 1;  // delimiters[0] precedes the first field
  const auto copyRunUpTo = [&](std::size_t runEnd) {
    std::memcpy(cursor, text.data() + runStart, runEnd - runStart);
    for (; nextSeparator < fieldsSeen && delimiters[nextSeparator] < runEnd; ++nextSeparator) {
      cursor[delimiters[nextSeparator] - runStart] = ' ';
    }
    cursor += runEnd - runStart;
  };
  for (std::size_t index = 0; index < fieldsSeen; ++index) {
    const std::size_t begin = delimiters[index] + 1;
    const std::size_t end = index + 1 < fieldsSeen ? delimiters[index + 1] : text.size();
    const std::string_view field = text.substr(begin, end - begin);
    if (field != kZeroText && readsAsZero(field, hasExponentMark)) {
      copyRunUpTo(begin);
      std::memcpy(cursor, kZeroText.data(), kZeroText.size());
      cursor += kZeroText.size();
      runStart = end;
    }
  }
  copyRunUpTo(text.size());
  std::memcpy(cursor, kLineEnd.data(), kLineEnd.size());
  cursor += kLineEnd.size();
  const auto length = static_cast<std::size_t>(cursor - line);
  if (spill.empty()) {
    out.commit(length);
  } else {
    out.append(std::string_view(line, length));
  }
  return FrameVerdict::kConverted;
}

}  // namespace

ScanOutcome convertDelimitedFrames(const FieldTable& table, std::FILE* rawFile,
                                   std::FILE* outFile, char delimiter,
                                   std::string_view terminator,
                                   ConversionStats& stats) {
  const std::string_view header = textOf(table.records[0].ident);
  const auto expectedFields = static_cast<std::size_t>(table.count - 1);
  stats.fieldsExpected = table.count - 1;

  OutputWriter out(outFile);
  RawLogWindow window(rawFile, stats.onBytesRead);
  const FrameBytes frameBytes(delimiter);
  std::vector<std::size_t> delimiters;
  for (std::uint64_t resume = 0; !out.failed();) {
    const auto frameStart = window.find(header, resume);
    if (!frameStart) break;
    const auto frameEnd = window.find(terminator, *frameStart, *frameStart);
    if (!frameEnd) {
      // No later header can have a terminator either.
      if (!window.failed()) ++stats.headersWithoutTerminator;
      break;
    }
    const std::string_view frame = window.from(*frameStart).substr(
        0, static_cast<std::size_t>(*frameEnd - *frameStart));
    std::size_t fieldsSeen = 0;
    switch (convertFrame(frame, frameBytes, expectedFields, out, delimiters, fieldsSeen)) {
      case FrameVerdict::kConverted:
        ++stats.framesConverted;
        break;
      case FrameVerdict::kBlankOrTab:
        ++stats.framesWithBlankOrTab;
        break;
      case FrameVerdict::kWrongFieldCount:
        ++stats.framesWithWrongFieldCount;
        ++stats.wrongFieldCountsSeen[static_cast<std::int64_t>(fieldsSeen)];
        break;
    }
    resume = *frameEnd + terminator.size();
  }
  return finishScan(window, out, stats);
}

}  // namespace plenvik
