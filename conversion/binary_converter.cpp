#include "binary_converter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#include "binary_layout.h"
#include "find_pattern.h"
#include "module_streams.h"
#include "number_text.h"
#include "raw_log_window.h"

namespace plenvik {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kNotDecodedText = "0.0";

bool isChecksumRecord(const FieldDef& record) {
  return textOf(record.name) == "CHECK" && textOf(record.ident) == "SUM";
}

// The field's bytes, already reversed in place, read in little-endian order.
std::uint64_t littleEndian(const char* bytes, int width) {
  std::uint64_t value = 0;
  for (int index = width - 1; index >= 0; --index) {
    value = (value << 8) | static_cast<unsigned char>(bytes[index]);
  }
  return value;
}

std::size_t valueText(std::int32_t typeCode, const char* bytes, char* out) {
  switch (typeCode) {
    case kSigned16:
      return integerText(static_cast<std::int16_t>(littleEndian(bytes, 2)), out);
    case kUnsigned16:
      return integerText(static_cast<std::uint16_t>(littleEndian(bytes, 2)), out);
    case kSigned32:
      return integerText(static_cast<std::int32_t>(littleEndian(bytes, 4)), out);
    case kUnsigned32:
      return integerText(static_cast<std::uint32_t>(littleEndian(bytes, 4)), out);
    case kFloat32:
      return fixedText(std::bit_cast<float>(static_cast<std::uint32_t>(littleEndian(bytes, 4))), out);
    case kFloat64:
      return fixedText(std::bit_cast<double>(littleEndian(bytes, 8)), out);
    default:
      std::copy(kNotDecodedText.begin(), kNotDecodedText.end(), out);
      return kNotDecodedText.size();
  }
}

}  // namespace

namespace {

// What decoding does at each record after the header, worked out once per
// conversion instead of once per frame.
struct FieldStep {
  bool checksum;
  std::size_t offset;  // from the frame's first byte
  std::size_t size;
  std::int32_t typeCode;
};

class BinaryFrameDecoder {
 public:
  explicit BinaryFrameDecoder(const FieldTable& table) {
    std::size_t position = static_cast<std::size_t>(table.records[0].size);
    for (std::int32_t index = 1; index < table.count; ++index) {
      const FieldDef& record = table.records[index];
      const auto size = static_cast<std::size_t>(record.size);
      if (isChecksumRecord(record)) {
        steps_.push_back({true, position, 0, kNotDecoded});
      } else {
        steps_.push_back({false, position, size, record.typeCode});
        position += size;
      }
    }
  }

  void decode(OutputWriter& out, char* frame, ConversionStats& stats) const {
    for (const FieldStep& step : steps_) {
      if (step.checksum) {
        testChecksum(frame, step.offset, stats);
        continue;
      }
      char* const field = frame + step.offset;
      if (step.size == 2 || step.size == 4 || step.size == 8) {
        std::reverse(field, field + step.size);
      }
      char* const text = out.reserve(kMaxFixedText + 1);
      std::size_t length = valueText(step.typeCode, field, text);
      text[length++] = ' ';
      out.commit(length);
    }
    out.append(kLineEnd);
  }

 private:
  static void testChecksum(const char* frame, std::size_t offset, ConversionStats& stats) {
    unsigned sum = 0;
    for (std::size_t at = 0; at < offset; ++at) sum += static_cast<unsigned char>(frame[at]);
    const unsigned computed = (0u - sum) & 0xFFu;
    const unsigned received = static_cast<unsigned char>(frame[offset]);
    if (computed != received) {
      ++stats.checksumMismatches;
      modulePrint(moduleOut, "Error: Checksum mismatch %0x %0x\n", computed, received);
    }
  }

  std::vector<FieldStep> steps_;
};

}  // namespace

void decodeBinaryFrame(OutputWriter& out, char* frame, const FieldTable& table,
                       ConversionStats& stats) {
  BinaryFrameDecoder(table).decode(out, frame, stats);
}

ScanOutcome convertBinaryFrames(FieldTable& table, std::FILE* rawFile,
                                std::FILE* outFile, ConversionStats& stats) {
  const std::int32_t frameLength = prepareBinaryLayout(table);
  if (frameLength == 0) return ScanOutcome::kLayoutRejected;

  const std::string_view header = textOf(table.records[0].ident);
  // A frame is decoded only with at least one byte after it in the log.
  const std::uint64_t bytesNeeded = static_cast<std::uint64_t>(frameLength) + 1;
  const BinaryFrameDecoder decoder(table);
  OutputWriter out(outFile);
  RawLogWindow window(rawFile, stats.onBytesRead);
  ScanOutcome outcome = ScanOutcome::kScanned;
  std::uint64_t resume = 0;
  if (!header.empty()) window.loadMore(0);
  while (!header.empty() && !out.failed()) {
    if (window.failed()) {
      outcome = ScanOutcome::kReadFailed;
      break;
    }
    const auto found = findPattern(window.from(resume), header);
    if (!found) {
      if (window.exhausted()) break;
      resume = window.resumeAfterMiss(resume, header.size());
      window.loadMore(resume);
      continue;
    }
    const std::uint64_t frameStart = resume + *found;
    if (window.end() - frameStart < bytesNeeded) {
      if (window.exhausted()) {
        ++stats.headersTooCloseToEnd;
        resume = frameStart + 1;
      } else {
        resume = frameStart;
        window.loadMore(frameStart);
      }
      continue;
    }
    decoder.decode(out, window.at(frameStart), stats);
    ++stats.framesConverted;
    resume = frameStart + 1;
  }
  if (!out.finish()) outcome = ScanOutcome::kWriteFailed;
  stats.bytesRead = window.bytesRead();
  stats.bytesWritten = out.bytesWritten();
  return outcome;
}

}  // namespace plenvik
