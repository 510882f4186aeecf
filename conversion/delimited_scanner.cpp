#include "delimited_scanner.h"

#include <algorithm>
#include <bit>

#include "field_table.h"
#include "zero_text.h"

namespace plenvik {

namespace {

// One field per record after the instrument record; past the last field
// allowed, delimiters are ordinary text of that field.
constexpr std::size_t kMaxFields = kMaxFieldRecords - 1;

// What a byte means inside a frame (the low bits; a zero byte ends the text
// before anything after it counts, a blank or tab refuses the frame, the
// delimiter splits fields, an exponent mark is noted because without one a
// field that begins with a non-zero digit cannot read as zero), and whether
// it may begin the header or the terminator.
enum ByteClass : unsigned char {
  kOrdinary = 0,
  kExponentMark = 1,
  kDelimiter = 2,
  kBlankOrTab = 3,
  kTextEnd = 4,
  kFrameClassBits = 7,
  kHeaderStart = 0x10,
  kTerminatorStart = 0x20,
};

// Whether `pattern` (not empty) begins at `bytes`, which hold at least its
// length. Headers and terminators are a few bytes long and their first byte is
// known to match: a library call would cost more than the comparison.
bool matchesAt(const char* bytes, std::string_view pattern) {
  for (std::size_t index = 1; index < pattern.size(); ++index) {
    if (bytes[index] != pattern[index]) return false;
  }
  return true;
}

// The zero test, asked only where it can say yes.
bool fieldReadsAsZero(std::string_view field, bool frameHasExponentMark) {
  if (!frameHasExponentMark && beginsWithNonZeroDigit(field)) return false;
  return isZeroNumberText(field);
}

std::array<unsigned char, 256> byteClasses(std::string_view header, std::string_view terminator,
                                           char delimiter) {
  std::array<unsigned char, 256> classes{};
  // Later assignments win where two meanings meet in one byte value.
  classes['e'] = kExponentMark;
  classes['E'] = kExponentMark;
  classes[static_cast<unsigned char>(delimiter)] = kDelimiter;
  classes[' '] = kBlankOrTab;
  classes['\t'] = kBlankOrTab;
  classes[0] = kTextEnd;
  classes[static_cast<unsigned char>(header.front())] |= kHeaderStart;
  classes[static_cast<unsigned char>(terminator.front())] |= kTerminatorStart;
  return classes;
}

ByteSetMasks maskFinder(const std::array<unsigned char, 256>& classes, ByteScanKernel kernel) {
  std::array<unsigned char, ByteSetMasks::kMaxValues> values{};
  std::size_t count = 0;
  for (std::size_t value = 0; value < classes.size(); ++value) {
    if (classes[value] != kOrdinary) values[count++] = static_cast<unsigned char>(value);
  }
  return ByteSetMasks(std::span(values.data(), count), kernel);
}

}  // namespace

DelimitedScanner::DelimitedScanner(const DelimitedFrameFormat& format, ByteScanKernel kernel,
                                   FrameSink& sink, ConversionStats& stats)
    : header_(format.header),
      terminator_(format.terminator),
      expectedFields_(format.expectedFields),
      sink_(sink),
      stats_(stats),
      classes_(byteClasses(format.header, format.terminator, format.delimiter)),
      masks_(maskFinder(classes_, kernel)) {
  delimiters_.reserve(std::min(format.expectedFields + 1, kMaxFields));
}

void DelimitedScanner::startFrame(std::uint64_t position) {
  inFrame_ = true;
  frameStart_ = position;
  textEnd_ = kNoTextEnd;
  blankOrTab_ = false;
  exponentMark_ = false;
  delimiters_.clear();
}

void DelimitedScanner::frameEnded(const char* frame, std::size_t length) {
  inFrame_ = false;
  if (blankOrTab_) {
    ++stats_.framesWithBlankOrTab;
    return;
  }
  const std::size_t count = delimiters_.size();
  if (count != expectedFields_) {
    ++stats_.framesWithWrongFieldCount;
    ++stats_.wrongFieldCountsSeen[static_cast<std::int64_t>(count)];
    return;
  }
  const std::size_t textLength = std::min(textEnd_, length);
  fields_.resize(count);
  for (std::size_t index = 0; index < count; ++index) {
    const std::size_t begin = delimiters_[index] + 1;
    const std::size_t end = index + 1 < count ? delimiters_[index + 1] : textLength;
    const std::string_view field(frame + begin, end - begin);
    fields_[index] = {field, fieldReadsAsZero(field, exponentMark_)};
  }
  sink_.delimitedFrame(fields_);
  ++stats_.framesConverted;
}

DelimitedScanner::Step DelimitedScanner::scan(std::string_view bytes, std::uint64_t start,
                                              bool logEnded) {
  const char* const data = bytes.data();
  const std::size_t size = bytes.size();
  // Offsets into `bytes` from here on.
  std::size_t next = static_cast<std::size_t>(resumeAt_ - start);  // the next byte to look at
  std::size_t frameStart = inFrame_ ? static_cast<std::size_t>(frameStart_ - start) : 0;
  for (std::size_t batchStart = next; batchStart < size;) {
    const std::size_t length = std::min(size - batchStart, kBatchBlocks * ByteSetMasks::kBlockSize);
    const std::size_t blocks = length / ByteSetMasks::kBlockSize;
    const std::size_t tail = length % ByteSetMasks::kBlockSize;
    masks_.blockMasks(data + batchStart, blocks, batch_.data());
    if (tail > 0) {
      batch_[blocks] = masks_.tailMask(data + batchStart + blocks * ByteSetMasks::kBlockSize, tail);
    }
    for (std::size_t block = 0; block < blocks + (tail > 0 ? 1 : 0); ++block) {
      const std::size_t blockStart = batchStart + block * ByteSetMasks::kBlockSize;
      for (std::uint64_t bits = batch_[block]; bits != 0; bits &= bits - 1) {
        const std::size_t at = blockStart + static_cast<std::size_t>(std::countr_zero(bits));
        if (at < next) continue;  // a terminator's own bytes
        const unsigned char byteClass = classes_[static_cast<unsigned char>(data[at])];
        if (!inFrame_) {
          if ((byteClass & kHeaderStart) == 0) continue;
          if (size - at < header_.size()) {
            // No later header fits either.
            resumeAt_ = start + at;
            return logEnded ? Step::kEnded : Step::kNeedMore;
          }
          if (!matchesAt(data + at, header_)) continue;
          startFrame(start + at);
          frameStart = at;
        }
        if ((byteClass & kTerminatorStart) != 0) {
          if (size - at < terminator_.size()) {
            resumeAt_ = start + at;
            if (!logEnded) return Step::kNeedMore;
            // No later header can have a terminator either.
            ++stats_.headersWithoutTerminator;
            inFrame_ = false;
            return Step::kEnded;
          }
          if (matchesAt(data + at, terminator_)) {
            frameEnded(data + frameStart, at - frameStart);
            next = at + terminator_.size();
            if (sink_.failed()) {
              resumeAt_ = start + next;
              return Step::kSinkFailed;
            }
            continue;
          }
        }
        if (textEnd_ != kNoTextEnd) continue;
        switch (byteClass & kFrameClassBits) {
          case kExponentMark:
            exponentMark_ = true;
            break;
          case kDelimiter:
            if (delimiters_.size() < kMaxFields) delimiters_.push_back(at - frameStart);
            break;
          case kBlankOrTab:
            blankOrTab_ = true;
            break;
          case kTextEnd:
            textEnd_ = at - frameStart;
            break;
          default:
            break;
        }
      }
    }
    batchStart += length;
    next = std::max(next, batchStart);
  }
  resumeAt_ = start + std::max(next, size);
  if (!logEnded) return Step::kNeedMore;
  if (inFrame_) {
    ++stats_.headersWithoutTerminator;
    inFrame_ = false;
  }
  return Step::kEnded;
}

}  // namespace plenvik
