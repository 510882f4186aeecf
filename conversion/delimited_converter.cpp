#include "delimited_converter.h"

#include <array>
#include <vector>

#include "raw_log_window.h"
#include "zero_text.h"

namespace plenvik {

namespace {

// One field per record after the instrument record.
constexpr std::size_t kMaxFields = kMaxFieldRecords - 1;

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

// The zero test, asked only where it can say yes.
bool fieldReadsAsZero(std::string_view field, bool frameHasExponentMark) {
  if (!frameHasExponentMark && beginsWithNonZeroDigit(field)) return false;
  return isZeroNumberText(field);
}

// Splits one frame (the bytes from the header up to the terminator) into its
// fields, or says why it gives none. `delimiters` is scratch space.
FrameVerdict decodeFrame(std::string_view frame, const FrameBytes& bytes,
                         std::size_t expectedFields, std::vector<std::size_t>& delimiters,
                         std::vector<DelimitedField>& fields) {
  delimiters.clear();
  fields.clear();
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
  if (delimiters.size() != expectedFields) return FrameVerdict::kWrongFieldCount;
  const std::string_view text = frame.substr(0, textLength);
  for (std::size_t index = 0; index < delimiters.size(); ++index) {
    const std::size_t begin = delimiters[index] + 1;
    const std::size_t end = index + 1 < delimiters.size() ? delimiters[index + 1] : text.size();
    const std::string_view field = text.substr(begin, end - begin);
    fields.push_back({field, fieldReadsAsZero(field, hasExponentMark)});
  }
  return FrameVerdict::kConverted;
}

}  // namespace

ColumnSet delimitedColumns(const FieldTable& table) {
  ColumnSet columns;
  columns.instrument = InstrumentKind::kDelimited;
  columns.header = std::string(textOf(table.records[0].ident));
  for (std::int32_t index = 1; index < table.count; ++index) {
    const FieldDef& record = table.records[index];
    columns.columns.push_back(
        {std::string(textOf(record.name)), std::string(textOf(record.ident)), ColumnType::kText});
  }
  return columns;
}

ScanOutcome convertDelimitedFrames(const FieldTable& table, std::FILE* rawFile, FrameSink& sink,
                                   char delimiter, std::string_view terminator,
                                   const ConversionOptions& options, ConversionStats& stats) {
  const std::string_view header = textOf(table.records[0].ident);
  const auto expectedFields = static_cast<std::size_t>(table.count - 1);
  stats.fieldsExpected = table.count - 1;

  RawLogWindow window(rawFile, options.onBytesRead);
  const FrameBytes frameBytes(delimiter);
  std::vector<std::size_t> delimiters;
  std::vector<DelimitedField> fields;
  for (std::uint64_t resume = 0; !sink.failed();) {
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
    switch (decodeFrame(frame, frameBytes, expectedFields, delimiters, fields)) {
      case FrameVerdict::kConverted:
        sink.delimitedFrame(fields);
        ++stats.framesConverted;
        break;
      case FrameVerdict::kBlankOrTab:
        ++stats.framesWithBlankOrTab;
        break;
      case FrameVerdict::kWrongFieldCount:
        ++stats.framesWithWrongFieldCount;
        ++stats.wrongFieldCountsSeen[static_cast<std::int64_t>(delimiters.size())];
        break;
    }
    resume = *frameEnd + terminator.size();
  }
  stats.bytesRead = window.bytesRead();
  if (sink.failed()) return ScanOutcome::kWriteFailed;
  return window.failed() ? ScanOutcome::kReadFailed : ScanOutcome::kScanned;
}

}  // namespace plenvik
