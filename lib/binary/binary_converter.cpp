#include "binary/binary_converter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <string_view>

#include "binary/binary_pieces.h"
#include "binary/byte_sum.h"
#include "scan/header_search.h"
#include "scan/raw_log_window.h"
#include "scan/worker_threads.h"
#include "simd/short_byte_sum.h"

namespace plenvik {

namespace {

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

// The value of a little-endian field, which stays as it lies.
template <typename Unsigned>
Unsigned littleEndianValue(const char* field) {
  Unsigned stored;
  std::memcpy(&stored, field, sizeof stored);
  if constexpr (std::endian::native == std::endian::little) return stored;
  return byteSwapped(stored);
}

// Big-endian fields of 2, 4 and 8 bytes are reversed whatever their type.
std::uint64_t reverseField(std::size_t size, char* field) {
  switch (size) {
    case 2:
      return reverseInPlace<std::uint16_t>(field);
    case 4:
      return reverseInPlace<std::uint32_t>(field);
    case 8:
      return reverseInPlace<std::uint64_t>(field);
    default:
      return 0;
  }
}

}  // namespace

// The sum of the bytes in front of one checksum offset, carried from frame to
// frame. Decoding rewrites only fields that lie wholly in front of a checksum
// offset, which keeps the sum, or wholly behind it, where nothing is summed
// yet; so the sum for the next frame follows from this one by the bytes that
// leave and enter it. A log dense with header texts then costs time linear in
// its size, not its size times the frame length.
class BinaryFrameDecoder::SlidingSum {
 public:
  explicit SlidingSum(std::size_t offset)
      : offset_(offset), short_(offset >= 16 && offset <= kShortByteSumLongest) {}

  // Measures the sum for the frame at log position `position` before any of
  // its fields is rewritten. Frames come in increasing positions; the log is
  // loaded from `loadedFrom` on. When the bytes that leave the sum are no
  // longer loaded, or none of the last sum is left, the sum is taken afresh.
  void measure(const char* frame, std::uint64_t position, std::uint64_t loadedFrom) {
    if (from_ == 0 || position + 1 >= from_ + offset_ || from_ < loadedFrom) {
      // Frames back to back share no byte of their sums: a short one is
      // summed inline.
      sum_ = short_ ? shortByteSum(frame, offset_) : byteSum(frame, offset_);
      return;
    }
    const std::uint64_t end = from_ - 1 + offset_;
    const auto leaving = static_cast<std::size_t>(position - from_);
    const auto entering = static_cast<std::size_t>(position + offset_ - end);
    sum_ =
        partial_ - byteSum(frame - leaving, leaving) + byteSum(frame + (end - position), entering);
  }
  unsigned sum() const { return sum_ & 0xFFu; }

  // The next sum is taken afresh.
  void forget() { from_ = 0; }

  // Once the frame is decoded its first byte leaves the sum for good.
  void pass(const char* frame, std::uint64_t position) {
    partial_ = sum_ - static_cast<unsigned char>(frame[0]);
    from_ = position + 1;
  }

 private:
  std::size_t offset_;
  bool short_;
  unsigned sum_ = 0;      // over [position, position + offset), modulo 2^32
  unsigned partial_ = 0;  // over [from_, from_ - 1 + offset_)
  // 0 while the next sum is to be taken afresh, else the position after the
  // last frame's; the last sum ran to from_ - 1 + offset_.
  std::uint64_t from_ = 0;
};

BinaryFrameDecoder::BinaryFrameDecoder(const BinaryLayout& layout, Reporter& reporter)
    : layout_(layout), reporter_(reporter) {
  sums_.reserve(layout.checksumOffsets.size());
  for (const std::size_t offset : layout.checksumOffsets) sums_.emplace_back(offset);
  oneChecksumStep_ = layout.checksumSteps.size() == 1 && sums_.size() == 1;
  std::array<std::size_t, kStoreKinds> fieldsOfKind{};
  for (const BinaryStep& step : layout.valueSteps) {
    const auto kind = static_cast<std::size_t>(step.store);
    if (kind < kStoreKinds) ++fieldsOfKind[kind];
  }
  std::array<std::size_t, kStoreKinds> start{};
  for (std::size_t kind = 1; kind < kStoreKinds; ++kind) {
    start[kind] = start[kind - 1] + fieldsOfKind[kind - 1];
  }
  fields_.resize(start[kStoreKinds - 1] + fieldsOfKind[kStoreKinds - 1]);
  std::array<std::size_t, kStoreKinds> placed = start;
  for (std::size_t column = 0; column < layout.valueSteps.size(); ++column) {
    const BinaryStep& step = layout.valueSteps[column];
    const auto kind = static_cast<std::size_t>(step.store);
    if (kind < kStoreKinds) fields_[placed[kind]++] = Field{step.offset, step.size, column};
  }
  for (std::size_t kind = 0; kind < kStoreKinds; ++kind) {
    fieldsByStore_[kind] = std::span<const Field>(fields_).subspan(start[kind], fieldsOfKind[kind]);
  }
  // The block's columns, one for each of the description's.
  columns_.reserve(layout.description.columns.size());
  bool rewritesBehindFirstByte = !layout.header.empty() && layout.frameLength > 1;
  for (const BinaryStep& step : layout.valueSteps) {
    if (ReversedFields::reversed(step) &&
        (step.offset == 0 || step.offset + step.size > layout.frameLength)) {
      rewritesBehindFirstByte = false;
    }
  }
  if (rewritesBehindFirstByte) {
    headerFreeSpan_ = static_cast<std::size_t>(layout.frameLength);
    headerFirst_ = static_cast<unsigned char>(layout.header[0]);
  }
}

BinaryFrameDecoder::~BinaryFrameDecoder() = default;

void BinaryFrameDecoder::restart() {
  for (SlidingSum& sum : sums_) sum.forget();
  columnsOf_ = nullptr;
}

ReversedFields::ReversedFields(const BinaryLayout& layout) {
  for (const BinaryStep& step : layout.valueSteps) {
    if (reversed(step)) fields_.push_back({step.offset, step.size});
  }
}

bool ReversedFields::reversed(const BinaryStep& step) {
  using Store = BinaryStep::Store;
  return step.store == Store::kTwoBytes || step.store == Store::kFourBytes ||
         step.store == Store::kEightBytes || step.store == Store::kZeroReversed;
}

void ReversedFields::turnOver(char* frame) const {
  // The fields are disjoint: each is turned over alone, in any order.
  for (const Field& field : fields_) reverseField(field.size, frame + field.offset);
}

void BinaryFrameDecoder::decode(char* frame, std::uint64_t position, std::uint64_t loadedFrom,
                                ConversionStats& stats, RowBlock& rows) {
  bool checksumsHeld = true;
  const auto test = [&](unsigned sum, std::size_t offset) {
    const unsigned computed = (0u - sum) & 0xFFu;
    const unsigned received = static_cast<unsigned char>(frame[offset]);
    if (computed != received) {
      checksumsHeld = false;
      ++stats.checksumMismatches;
      reportChecksumMismatch(reporter_, "Error: Checksum mismatch %0x %0x\n", computed, received);
    }
  };
  if (oneChecksumStep_) {
    // The common layout, without the loops' bookkeeping for every frame.
    SlidingSum& sum = sums_.front();
    sum.measure(frame, position, loadedFrom);
    test(sum.sum(), layout_.checksumSteps.front().offset);
  } else {
    for (SlidingSum& sum : sums_) sum.measure(frame, position, loadedFrom);
    for (const BinaryStep& step : layout_.checksumSteps) {
      test(sums_[step.sumIndex].sum(), step.offset);
    }
  }
  const std::size_t row = rows.rows();
  if (row == 0 || columnsOf_ != &rows) {
    columns_.resize(rows.columnCount());
    for (std::size_t column = 0; column < columns_.size(); ++column) {
      columns_[column] = rows.columnData(column);
    }
    columnsOf_ = &rows;
  }
  std::byte* const* const columns = columns_.data();
  const auto store = [columns, row](std::size_t column, auto value) {
    std::memcpy(columns[column] + row * sizeof value, &value, sizeof value);
  };
  using Store = BinaryStep::Store;
  const auto fieldsOf = [this](Store kind) {
    return fieldsByStore_[static_cast<std::size_t>(kind)];
  };
  // Every big-endian field of 2, 4 or 8 bytes is reversed in place, decoded
  // or not: later header searches see the rewritten bytes.
  for (const Field& field : fieldsOf(Store::kOneByte)) {
    store(field.column, static_cast<std::uint8_t>(frame[field.offset]));
  }
  for (const Field& field : fieldsOf(Store::kTwoBytes)) {
    store(field.column,
          static_cast<std::uint16_t>(reverseInPlace<std::uint16_t>(frame + field.offset)));
  }
  for (const Field& field : fieldsOf(Store::kFourBytes)) {
    store(field.column,
          static_cast<std::uint32_t>(reverseInPlace<std::uint32_t>(frame + field.offset)));
  }
  for (const Field& field : fieldsOf(Store::kEightBytes)) {
    store(field.column, reverseInPlace<std::uint64_t>(frame + field.offset));
  }
  for (const Field& field : fieldsOf(Store::kLittleTwoBytes)) {
    store(field.column, littleEndianValue<std::uint16_t>(frame + field.offset));
  }
  for (const Field& field : fieldsOf(Store::kLittleFourBytes)) {
    store(field.column, littleEndianValue<std::uint32_t>(frame + field.offset));
  }
  for (const Field& field : fieldsOf(Store::kLittleEightBytes)) {
    store(field.column, littleEndianValue<std::uint64_t>(frame + field.offset));
  }
  for (const Field& field : fieldsOf(Store::kZeroReversed)) {
    reverseField(field.size, frame + field.offset);
    store(field.column, 0.0);
  }
  for (const Field& field : fieldsOf(Store::kZero)) store(field.column, 0.0);
  std::size_t column = layout_.valueSteps.size();
  if (layout_.hasChecksum) {
    store(column++, checksumsHeld ? std::uint8_t{1} : std::uint8_t{0});
  }
  store(column, position);
  rows.addRow();
  if (oneChecksumStep_) {
    sums_.front().pass(frame, position);
  } else {
    for (SlidingSum& sum : sums_) sum.pass(frame, position);
  }
}

namespace {

// The bytes from a frame's first byte that decoding reads: the frame length,
// or one more when a checksum record of size 0 stands at the very end, since
// it tests the byte just past the frame.
std::uint64_t bytesDecodingReads(const BinaryLayout& layout) {
  std::uint64_t bytes = layout.frameLength;
  for (const std::size_t offset : layout.checksumOffsets) {
    bytes = std::max<std::uint64_t>(bytes, std::uint64_t{offset} + 1);
  }
  return bytes;
}

// A frame that runs at most this far past the loaded bytes is simply read on
// for; one that runs further is loaded only once the file's length says that
// the log holds it. So a header near the end of a log, under a layout of
// frames of up to 2 GB, costs no more memory than a short frame.
constexpr std::uint64_t kReadOnWithoutAsking = std::uint64_t{4} << 20;

// Rows go to the sink in blocks of about this size: small enough to stay in
// the first-level cache between decoding and the sink's reading (64 KiB
// blocks doubled the data cache misses of a conversion to text).
constexpr std::size_t kRowBlockBytes = std::size_t{4} << 10;

// Whether the `length` bytes from `position` may lie in the log: false only
// when the log is known to end before them.
bool mayLieInLog(RawLogWindow& window, std::uint64_t position, std::uint64_t length) {
  if (position + length <= window.end() + kReadOnWithoutAsking) return true;
  const auto logLength = window.lengthOfLog();
  return !logLength || position + length <= *logLength;
}

}  // namespace

ScanOutcome convertBinaryFrames(const BinaryLayout& layout, std::FILE* rawFile, FrameSink& sink,
                                Reporter& reporter, const ReadCallbacks& reads, unsigned threads,
                                ConversionStats& stats) {
  BinaryScanTuning tuning;
  tuning.workers = threads;
  return convertBinaryFramesTuned(layout, rawFile, sink, reporter, reads, tuning, stats);
}

ScanOutcome convertBinaryFramesTuned(const BinaryLayout& layout, std::FILE* rawFile,
                                     FrameSink& sink, Reporter& reporter,
                                     const ReadCallbacks& reads, const BinaryScanTuning& tuning,
                                     ConversionStats& stats) {
  const unsigned workers = workerThreadsFor(tuning.workers);
  if (workers > 1 && binaryPiecesFit(layout, tuning.pieceSize) && !sink.failed()) {
    return convertBinaryInPieces(layout, rawFile, sink, sink.lineOutput(), reporter, reads, workers,
                                 tuning.pieceSize, tuning.outputBudget, stats, tuning.crew);
  }
  // Every frame whose bytes all lie in the log is decoded, the last one too,
  // which ends where the log ends. A header with fewer bytes than that after
  // its first byte is passed over, and so is each later one, all counted.
  const std::uint64_t bytesNeeded = bytesDecodingReads(layout);
  BinaryFrameDecoder decoder(layout, reporter);
  RowBlock rows(layout.description, RowBlock::rowsFor(layout.description, kRowBlockBytes, 1));
  RawLogWindow window(rawFile, reads.onBytesRead, reads.stopRequested);
  const HeaderSearch search(layout.header);
  const bool framesFit = bytesNeeded <= kMaxFrameLength;
  // Decodes the frame and returns where the next search resumes.
  const auto decodeAt = [&](std::uint64_t frameStart) {
    char* const frame = window.at(frameStart);
    const std::size_t resumeAfter = decoder.headerFreeLength(frame);
    decoder.decode(frame, frameStart, window.start(), stats, rows);
    ++stats.framesConverted;
    if (rows.full()) {
      sink.rows(rows);
      rows.clear();
    }
    return frameStart + resumeAfter;
  };
  // Each occurrence of the header is visited, one byte after the last.
  for (std::uint64_t resume = 0; !sink.failed();) {
    const std::uint64_t frameStart = window.findHeader(search, resume);
    if (frameStart == RawLogWindow::kNoHeader) break;
    resume = frameStart + 1;
    if (framesFit && frameStart + bytesNeeded <= window.end()) {
      // Loaded whole already, as nearly every frame is: nothing to ask.
      resume = decodeAt(frameStart);
      continue;
    }
    if (!framesFit) {
      // Holding such a frame would take as much memory: it is never read
      // ahead for, from a file or from a pipe, whose end nothing tells.
      const auto logLength = window.lengthOfLog();
      if (logLength && frameStart + bytesNeeded > *logLength) {
        ++stats.headersTooCloseToEnd;
      } else {
        ++stats.framesTooLong;
      }
      continue;
    }
    if (!mayLieInLog(window, frameStart, bytesNeeded) ||
        !window.ensureLoaded(frameStart, bytesNeeded)) {
      if (window.failed()) break;
      ++stats.headersTooCloseToEnd;
      continue;
    }
    resume = decodeAt(frameStart);
  }
  if (rows.rows() > 0 && !sink.failed()) sink.rows(rows);
  stats.bytesRead = window.bytesRead();
  if (sink.failed()) return ScanOutcome::kWriteFailed;
  return window.failed() ? ScanOutcome::kReadFailed : ScanOutcome::kScanned;
}

}  // namespace plenvik
