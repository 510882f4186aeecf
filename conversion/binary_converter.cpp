#include "binary_converter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "binary_layout.h"
#include "byte_sum.h"
#include "module_streams.h"
#include "number_text.h"
#include "raw_log_window.h"
#include "scan_end.h"

namespace plenvik {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kNotDecodedText = "0.0";

bool isChecksumRecord(const FieldDef& record) {
  return textOf(record.name) == "CHECK" && textOf(record.ident) == "SUM";
}

// Reversing a field in place and reading its big-endian value are one byte
// swap.
template <typename Unsigned>
Unsigned byteSwapped(Unsigned value) {
#if defined(__GNUC__)
  if constexpr (sizeof value == 2) return __builtin_bswap16(value);
  if constexpr (sizeof value == 4) return __builtin_bswap32(value);
  if constexpr (sizeof value == 8) return __builtin_bswap64(value);
#endif
  Unsigned swapped = 0;
  for (std::size_t index = 0; index < sizeof value; ++index) {
    swapped = static_cast<Unsigned>((swapped << 8) | ((value >> (8 * index)) & 0xFF));
  }
  return swapped;
}

template <typename Unsigned>
std::uint64_t reverseInPlace(char* field) {
  Unsigned stored;
  std::memcpy(&stored, field, sizeof stored);
  const Unsigned reversed = byteSwapped(stored);
  std::memcpy(field, &reversed, sizeof reversed);
  // The value is the stored bytes in big-endian order, whatever the host's.
  if constexpr (std::endian::native == std::endian::little) return reversed;
  return stored;
}

// The field's text; fields of 2, 4 and 8 bytes are reversed whatever their type.
std::size_t reverseAndFormat(std::size_t size, std::int32_t typeCode, char* field, char* out) {
  std::uint64_t bits = 0;
  switch (size) {
    case 2: bits = reverseInPlace<std::uint16_t>(field); break;
    case 4: bits = reverseInPlace<std::uint32_t>(field); break;
    case 8: bits = reverseInPlace<std::uint64_t>(field); break;
    default: break;
  }
  switch (typeCode) {
    case kSigned16:
      return integerText(static_cast<std::int16_t>(bits), out);
    case kUnsigned16:
      return integerText(static_cast<std::uint16_t>(bits), out);
    case kSigned32:
      return integerText(static_cast<std::int32_t>(bits), out);
    case kUnsigned32:
      return integerText(static_cast<std::uint32_t>(bits), out);
    case kFloat32:
      return fixedText(std::bit_cast<float>(static_cast<std::uint32_t>(bits)), out);
    case kFloat64:
      return fixedText(std::bit_cast<double>(bits), out);
    default:
      std::copy(kNotDecodedText.begin(), kNotDecodedText.end(), out);
      return kNotDecodedText.size();
  }
}

// What decoding does at each record after the header, worked out once per
// conversion instead of once per frame.
struct FieldStep {
  bool checksum;
  std::size_t offset;  // from the frame's first byte
  std::size_t size;
  std::int32_t typeCode;
  std::size_t sumIndex;  // checksum steps: which SlidingSum
};

// The sum of the bytes in front of one checksum offset, carried from frame to
// frame. Decoding rewrites only fields that lie wholly in front of a checksum
// offset, which keeps the sum, or wholly behind it, where nothing is summed
// yet; so the sum for the next frame follows from this one by the bytes that
// leave and enter it. A log dense with header texts then costs time linear in
// its size, not its size times the frame length.
class SlidingSum {
 public:
  explicit SlidingSum(std::size_t offset) : offset_(offset) {}
  std::size_t offset() const { return offset_; }

  // Measures the sum for the frame at log position `position` before any of
  // its fields is rewritten. Frames come in increasing positions; the log is
  // loaded from `loadedFrom` on. When the bytes that leave the sum are no
  // longer loaded, or none of the last sum is left, the sum is taken afresh.
  void measure(const char* frame, std::uint64_t position, std::uint64_t loadedFrom) {
    if (!known_ || position >= end_ || from_ < loadedFrom) {
      sum_ = byteSum(frame, offset_);
      return;
    }
    const auto leaving = static_cast<std::size_t>(position - from_);
    const auto entering = static_cast<std::size_t>(position + offset_ - end_);
    sum_ = partial_ - byteSum(frame - leaving, leaving) + byteSum(frame + (end_ - position), entering);
  }
  unsigned sum() const { return sum_ & 0xFFu; }

  // Once the frame is decoded its first byte leaves the sum for good.
  void pass(const char* frame, std::uint64_t position) {
    partial_ = sum_ - static_cast<unsigned char>(frame[0]);
    from_ = position + 1;
    end_ = position + offset_;
    known_ = true;
  }

 private:
  std::size_t offset_;
  bool known_ = false;
  unsigned sum_ = 0;      // over [position, position + offset), modulo 2^32
  unsigned partial_ = 0;  // over [from_, end_)
  std::uint64_t from_ = 0;
  std::uint64_t end_ = 0;
};

class BinaryFrameDecoder {
 public:
  explicit BinaryFrameDecoder(const FieldTable& table) {
    std::size_t position = static_cast<std::size_t>(table.records[0].size);
    for (std::int32_t index = 1; index < table.count; ++index) {
      const FieldDef& record = table.records[index];
      const auto size = static_cast<std::size_t>(record.size);
      if (isChecksumRecord(record)) {
        steps_.push_back({true, position, 0, kNotDecoded, sumFor(position)});
      } else {
        steps_.push_back({false, position, size, record.typeCode, 0});
        position += size;
        longestLine_ += kMaxFixedText + 1;
      }
    }
  }

  // Decodes the frame that starts at log position `position`, with the log
  // loaded from position `loadedFrom` on; see decodeBinaryFrame.
  void decode(OutputWriter& out, char* frame, std::uint64_t position, std::uint64_t loadedFrom,
              ConversionStats& stats) {
    for (SlidingSum& sum : sums_) sum.measure(frame, position, loadedFrom);
    char* const line = out.reserve(longestLine_);
    char* cursor = line;
    for (const FieldStep& step : steps_) {
      if (step.checksum) {
        testChecksum(sums_[step.sumIndex].sum(), frame, step.offset, stats);
        continue;
      }
      cursor += reverseAndFormat(step.size, step.typeCode, frame + step.offset, cursor);
      *cursor++ = ' ';
    }
    std::memcpy(cursor, kLineEnd.data(), kLineEnd.size());
    out.commit(static_cast<std::size_t>(cursor - line) + kLineEnd.size());
    for (SlidingSum& sum : sums_) sum.pass(frame, position);
  }

 private:
  std::size_t sumFor(std::size_t offset) {
    for (std::size_t index = 0; index < sums_.size(); ++index) {
      if (sums_[index].offset() == offset) return index;
    }
    sums_.emplace_back(offset);
    return sums_.size() - 1;
  }

  static void testChecksum(unsigned sum, const char* frame, std::size_t offset,
                           ConversionStats& stats) {
    const unsigned computed = (0u - sum) & 0xFFu;
    const unsigned received = static_cast<unsigned char>(frame[offset]);
    if (computed != received) {
      ++stats.checksumMismatches;
      modulePrint(moduleOut, "Error: Checksum mismatch %0x %0x\n", computed, received);
    }
  }

  std::vector<FieldStep> steps_;
  std::vector<SlidingSum> sums_;
  // At most 1023 value fields: a line always fits the writer's buffer.
  std::size_t longestLine_ = kLineEnd.size();
};

}  // namespace

void decodeBinaryFrame(OutputWriter& out, char* frame, const FieldTable& table,
                       ConversionStats& stats) {
  BinaryFrameDecoder(table).decode(out, frame, 0, 0, stats);
}

ScanOutcome convertBinaryFrames(FieldTable& table, std::FILE* rawFile,
                                std::FILE* outFile, ConversionStats& stats) {
  const std::int32_t frameLength = prepareBinaryLayout(table);
  if (frameLength == 0) return ScanOutcome::kLayoutRejected;

  const std::string_view header = textOf(table.records[0].ident);
  // A frame is decoded only with at least one byte after it in the log.
  const std::uint64_t bytesNeeded = static_cast<std::uint64_t>(frameLength) + 1;
  BinaryFrameDecoder decoder(table);
  OutputWriter out(outFile);
  RawLogWindow window(rawFile, stats.onBytesRead);
  // Each occurrence of the header is visited, one byte after the last.
  for (std::uint64_t resume = 0; !out.failed();) {
    const auto frameStart = window.find(header, resume);
    if (!frameStart) break;
    resume = *frameStart + 1;
    if (!window.ensureLoaded(*frameStart, bytesNeeded)) {
      if (window.failed()) break;
      ++stats.headersTooCloseToEnd;
      continue;
    }
    decoder.decode(out, window.at(*frameStart), *frameStart, window.start(), stats);
    ++stats.framesConverted;
  }
  return finishScan(window, out, stats);
}

}  // namespace plenvik
