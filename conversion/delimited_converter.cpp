#include "delimited_converter.h"

#include <cstring>
#include <vector>

#include "find_pattern.h"
#include "output_writer.h"
#include "raw_log_window.h"
#include "zero_text.h"

namespace plenvik {

namespace {

// One field per record after the instrument record.
constexpr std::size_t kMaxFields = kMaxFieldRecords - 1;
constexpr std::string_view kZeroText = "0.0";
constexpr std::string_view kLineEnd = "\r\n";

enum class FrameVerdict { kConverted, kBlankOrTab, kWrongFieldCount };

bool contains(std::string_view text, char byte) {
  return !text.empty() && std::memchr(text.data(), byte, text.size()) != nullptr;
}

// Writes the line of one frame (the bytes from the header up to the
// terminator), or says why the frame gives none. `delimiters` is scratch space.
FrameVerdict convertFrame(std::string_view frame, char delimiter,
                          std::size_t expectedFields, OutputWriter& out,
                          std::vector<std::size_t>& delimiters,
                          std::size_t& fieldsSeen) {
  if (const void* zero = std::memchr(frame.data(), '\0', frame.size())) {
    frame = frame.substr(0, static_cast<std::size_t>(
                                static_cast<const char*>(zero) - frame.data()));
  }
  if (contains(frame, ' ') || contains(frame, '\t')) {
    return FrameVerdict::kBlankOrTab;
  }
  // Each delimiter starts a field; past the last field allowed, delimiters
  // are ordinary text of that field.
  delimiters.clear();
  for (std::size_t at = frame.find(delimiter);
       at != std::string_view::npos && delimiters.size() < kMaxFields;
       at = frame.find(delimiter, at + 1)) {
    delimiters.push_back(at);
  }
  fieldsSeen = delimiters.size();
  if (fieldsSeen != expectedFields) return FrameVerdict::kWrongFieldCount;

  for (std::size_t index = 0; index < delimiters.size(); ++index) {
    const std::size_t begin = delimiters[index] + 1;
    const std::size_t end =
        index + 1 < delimiters.size() ? delimiters[index + 1] : frame.size();
    const std::string_view field = frame.substr(begin, end - begin);
    out.append(isZeroNumberText(field) ? kZeroText : field);
    if (index + 1 < delimiters.size()) out.append(' ');
  }
  out.append(kLineEnd);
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
  std::vector<std::size_t> delimiters;
  ScanOutcome outcome = ScanOutcome::kScanned;

  std::uint64_t resume = 0;                // no frame starts before this
  std::uint64_t terminatorSearchFrom = 0;  // for the frame starting at `resume`
  bool frameFoundAtResume = false;
  // An empty header is found nowhere: the log need not be read.
  if (!header.empty()) window.loadMore(0);
  while (!header.empty() && !out.failed()) {
    if (window.failed()) {
      outcome = ScanOutcome::kReadFailed;
      break;
    }
    std::uint64_t frameStart = resume;
    if (!frameFoundAtResume) {
      const auto found = findPattern(window.from(resume), header);
      if (!found) {
        if (window.exhausted()) break;
        resume = window.resumeAfterMiss(resume, header.size());
        window.loadMore(resume);
        continue;
      }
      frameStart = resume + *found;
      terminatorSearchFrom = frameStart;
    }
    const auto terminatorAt = findPattern(window.from(terminatorSearchFrom), terminator);
    if (!terminatorAt) {
      if (window.exhausted()) {
        // No later header can have a terminator either.
        ++stats.headersWithoutTerminator;
        break;
      }
      // Keep the whole frame so far and read on behind it.
      terminatorSearchFrom = window.resumeAfterMiss(terminatorSearchFrom, terminator.size());
      resume = frameStart;
      frameFoundAtResume = true;
      window.loadMore(frameStart);
      continue;
    }
    const std::uint64_t frameEnd = terminatorSearchFrom + *terminatorAt;
    const std::string_view frame = window.from(frameStart).substr(
        0, static_cast<std::size_t>(frameEnd - frameStart));
    std::size_t fieldsSeen = 0;
    switch (convertFrame(frame, delimiter, expectedFields, out, delimiters, fieldsSeen)) {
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
    resume = frameEnd + terminator.size();
    frameFoundAtResume = false;
  }
  if (!out.finish()) outcome = ScanOutcome::kWriteFailed;
  stats.bytesRead = window.bytesRead();
  stats.bytesWritten = out.bytesWritten();
  return outcome;
}

}  // namespace plenvik
