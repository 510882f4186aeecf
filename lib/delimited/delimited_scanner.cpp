#include "delimited/delimited_scanner.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "plenvik/field_table.h"
#include "values/zero_text.h"

namespace plenvik {

namespace {

// One field per record after the instrument record; past the last field
// allowed, delimiters are ordinary text of that field.
constexpr std::size_t kMaxFields = kMaxFieldRecords - 1;

// What a byte means inside a frame (the low bits; a zero byte ends the text
// before anything after it counts, a CR or LF, a blank or a tab refuses the
// frame, the
// delimiter splits fields, an exponent mark is noted because without one a
// field that begins with a non-zero digit cannot read as zero), and whether
// it may begin the header or the terminator.
enum ByteClass : unsigned char {
  kOrdinary = 0,
  kExponentMark = 1,
  kDelimiter = 2,
  kBlankOrTab = 3,
  kTextEnd = 4,
  kLineBreak = 5,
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
  classes['\r'] = kLineBreak;
  classes['\n'] = kLineBreak;
  classes[static_cast<unsigned char>(delimiter)] = kDelimiter;
  classes[' '] = kBlankOrTab;
  classes['\t'] = kBlankOrTab;
  classes[0] = kTextEnd;
  classes[static_cast<unsigned char>(header.front())] |= kHeaderStart;
  classes[static_cast<unsigned char>(terminator.front())] |= kTerminatorStart;
  return classes;
}

// Without a processor option for it, std::popcount is a library call; this is
// the same count in a few instructions, inlined.
inline std::size_t countBits(std::uint64_t bits) {
  bits -= (bits >> 1) & 0x5555555555555555u;
  bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<std::size_t>((bits * 0x0101010101010101u) >> 56);
}

// The 64 bits from bit `shift` (below 64) of the 128 bits `low`, `high`.
inline std::uint64_t bitsFrom(std::uint64_t low, std::uint64_t high, unsigned shift) {
  // Two shifts of `high`, so that a shift of 0 needs no branch.
  return (low >> shift) | ((high << 1) << (63 - shift));
}

// The bits below bit `count` (up to 64).
inline std::uint64_t bitsBelow(std::size_t count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

bool isLineBreak(char byte) { return byte == '\r' || byte == '\n'; }

bool isSpecialOrNumberByte(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\0' || byte == 'e' || byte == 'E' ||
         isDigit(byte) || byte == '+' || byte == '-';
}

// Whether frames of `format` can be taken whole (see DelimitedScanPath).
bool framesCanBeTakenWhole(const DelimitedFrameFormat& format) {
  const char terminatorStart = format.terminator.front();
  // A terminator may well begin with a CR or LF: the masks of its own bytes
  // are not looked at.
  if (isSpecialOrNumberByte(format.delimiter) || isLineBreak(format.delimiter) ||
      isSpecialOrNumberByte(terminatorStart) || terminatorStart == format.delimiter) {
    return false;
  }
  for (const char byte : format.header) {
    if (byte == format.delimiter || byte == terminatorStart || byte == ' ' || byte == '\t' ||
        byte == '\0' || isLineBreak(byte)) {
      return false;
    }
  }
  return true;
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

DelimitedScanner::DelimitedScanner(const DelimitedFrameFormat& format, DelimitedScanMethod method,
                                   DelimitedFrameReceiver& sink, ConversionStats& stats)
    : header_(format.header),
      terminator_(format.terminator),
      expectedFields_(format.expectedFields),
      sink_(sink),
      stats_(stats),
      classes_(byteClasses(format.header, format.terminator, format.delimiter)),
      masks_(maskFinder(classes_, method.kernel)),
      delimiter_(format.delimiter),
      carriageReturnLeftOut_(format.carriageReturnLeftOut),
      maxFrameLength_(format.maxFrameLength),
      wholeFrames_(method.path == DelimitedScanPath::kWholeFrames && framesCanBeTakenWhole(format)),
      frameMasks_(format.terminator.front(), format.delimiter, method.kernel) {
  delimiters_.reserve(std::min(format.expectedFields + 1, kMaxFields));
}

void DelimitedScanner::noteFrameByte(unsigned char byteClass, std::size_t offset) {
  switch (byteClass & kFrameClassBits) {
    case kExponentMark:
      exponentMark_ = true;
      break;
    case kDelimiter:
      if (delimiters_.size() < kMaxFields) delimiters_.push_back(offset);
      ++delimitersSeen_;
      break;
    case kBlankOrTab:
      blankOrTab_ = true;
      break;
    case kLineBreak:
      lineBreak_ = true;
      break;
    case kTextEnd:
      textEnd_ = offset;
      break;
    default:
      break;
  }
}

void DelimitedScanner::startFrame(std::uint64_t position) {
  inFrame_ = true;
  frameStart_ = position;
  textEnd_ = kNoTextEnd;
  blankOrTab_ = false;
  lineBreak_ = false;
  exponentMark_ = false;
  delimiters_.clear();
  delimitersSeen_ = 0;
  textHeld_ = false;
}

bool DelimitedScanner::frameCannotGiveALine() const {
  // The frame runs at least to where the last call left off, when that lies
  // past its start.
  const bool tooLong =
      inFrame_ && resumeAt_ > frameStart_ && resumeAt_ - frameStart_ > maxFrameLength_;
  return tooLong || lineBreak_ || blankOrTab_ || delimiters_.size() > expectedFields_ ||
         (textEnd_ != kNoTextEnd && delimiters_.size() != expectedFields_);
}

const char* DelimitedScanner::openFrameBytes(const char* data, std::size_t frameStart) const {
  if (frameCannotGiveALine()) return nullptr;
  return textHeld_ ? heldText_.data() : data + frameStart;
}

void DelimitedScanner::holdFrameText(const char* data, std::size_t frameStart) {
  if (!inFrame_ || textHeld_ || textEnd_ == kNoTextEnd || frameCannotGiveALine()) return;
  heldText_.assign(data + frameStart, textEnd_);
  textHeld_ = true;
}

void DelimitedScanner::frameEnded(const char* frame, std::size_t length) {
  inFrame_ = false;
  if (length > maxFrameLength_) {
    ++stats_.framesTooLong;
    return;
  }
  if (lineBreak_) {
    ++stats_.framesWithLineBreak;
    return;
  }
  if (blankOrTab_) {
    ++stats_.framesWithBlankOrTab;
    return;
  }
  const std::size_t count = delimiters_.size();
  if (count != expectedFields_) {
    ++stats_.framesWithWrongFieldCount;
    ++stats_.wrongFieldCountsSeen[static_cast<std::int64_t>(delimitersSeen_)];
    return;
  }
  if (carriageReturnLeftOut_ && textEnd_ == kNoTextEnd && length > 0 && frame[length - 1] == '\r') {
    --length;
  }
  const std::size_t textLength = std::min(textEnd_, length);
  fields_.resize(count);
  for (std::size_t index = 0; index < count; ++index) {
    const std::size_t begin = delimiters_[index] + 1;
    const std::size_t end = index + 1 < count ? delimiters_[index + 1] : textLength;
    const std::string_view field(frame + begin, end - begin);
    fields_[index] = {field, fieldReadsAsZero(field, exponentMark_)};
  }
  sink_.delimitedFrame(fields_, frameStart_);
  ++stats_.framesConverted;
}

DelimitedScanner::Step DelimitedScanner::scan(std::string_view bytes, std::uint64_t start,
                                              bool logEnded) {
  bool stoppedAfterFrame = false;
  if (!wholeFrames_) return scanMaskBits(bytes, start, logEnded, false, stoppedAfterFrame);
  if (inFrame_) {
    // A frame that the last bytes cut off: its state lives in the mask-bit
    // scan, which hands back once the frame has ended.
    const Step step = scanMaskBits(bytes, start, logEnded, true, stoppedAfterFrame);
    if (!stoppedAfterFrame) return step;
  }
  return scanWholeFrames(bytes, start, logEnded);
}

const FrameByteMasks& DelimitedScanner::blockMasksAt(const char* data, std::size_t size,
                                                     std::size_t blockStart) {
  if (blockStart - maskedFrom_ < maskedBytes_) {
    return frameBatch_[(blockStart - maskedFrom_) / FrameMaskFinder::kBlockSize];
  }
  // The blocks from here on, as many as the batch holds and the bytes fill.
  const std::size_t left = size - blockStart;
  constexpr std::size_t kBlock = FrameMaskFinder::kBlockSize;
  constexpr std::size_t kLookAhead = FrameMaskFinder::kLookAhead;
  const std::size_t whole =
      left >= kBlock + kLookAhead ? std::min(kFrameBatchBlocks, (left - kLookAhead) / kBlock) : 0;
  if (whole > 0) {
    frameMasks_.blocks(data + blockStart, whole, frameBatch_.data());
  } else {
    frameBatch_[0] = frameMasks_.tail(data + blockStart, left);
  }
  maskedFrom_ = blockStart;
  maskedBytes_ = std::max<std::size_t>(whole, 1) * kBlock;
  return frameBatch_[0];
}

const FrameByteMasks* DelimitedScanner::blockMasksFrom(const char* data, std::size_t size,
                                                       std::size_t blockStart) {
  constexpr std::size_t kBlock = FrameMaskFinder::kBlockSize;
  if (blockStart - maskedFrom_ < maskedBytes_ &&
      maskedBytes_ - (blockStart - maskedFrom_) >= kShortFrameBlocks * kBlock) {
    return &frameBatch_[(blockStart - maskedFrom_) / kBlock];
  }
  const std::size_t whole =
      std::min(kFrameBatchBlocks, (size - blockStart - FrameMaskFinder::kLookAhead) / kBlock);
  frameMasks_.blocks(data + blockStart, whole, frameBatch_.data());
  maskedFrom_ = blockStart;
  maskedBytes_ = whole * kBlock;
  return frameBatch_.data();
}

std::size_t DelimitedScanner::shortFrame(const char* data, std::size_t size, std::size_t begin,
                                         std::uint64_t start) {
  constexpr std::size_t kBlock = FrameMaskFinder::kBlockSize;
  const std::size_t from = begin + header_.size();
  const std::size_t shift = from % kBlock;
  const std::size_t blockStart = from - shift;
  // The three blocks and their look-ahead, the terminator after the
  // windows, and the 16 bytes that measureField reads of a field.
  if (size - blockStart < kShortFrameBlocks * kBlock + FrameMaskFinder::kLookAhead ||
      size - from < kShortFrameReach + terminator_.size() + 16) {
    return kNotShort;
  }
  const FrameByteMasks* const masks = blockMasksFrom(data, size, blockStart);
  const auto window = [&](std::uint64_t FrameByteMasks::*member, std::size_t word) {
    return bitsFrom(masks[word].*member, masks[word + 1].*member, static_cast<unsigned>(shift));
  };
  const std::uint64_t terminators0 = window(&FrameByteMasks::terminatorStart, 0);
  const std::uint64_t terminators1 = window(&FrameByteMasks::terminatorStart, 1);
  if ((terminators0 | terminators1) == 0) return kNotShort;
  const std::size_t length = terminators0 != 0
                                 ? static_cast<std::size_t>(std::countr_zero(terminators0))
                                 : 64 + static_cast<std::size_t>(std::countr_zero(terminators1));
  const std::size_t end = from + length;
  // Another terminator start before the terminator, or a frame too long: the
  // full measure tells.
  if (!matchesAt(data + end, terminator_) || end - begin > maxFrameLength_) return kNotShort;
  // A CR just before the terminator is not part of the frame.
  const std::size_t textEnd =
      carriageReturnLeftOut_ && end > from && data[end - 1] == '\r' ? end - 1 : end;
  const std::size_t textLength = textEnd - from;
  const std::uint64_t inText0 = bitsBelow(textLength);
  const std::uint64_t inText1 = textLength > 64 ? bitsBelow(textLength - 64) : 0;
  if (((window(&FrameByteMasks::special, 0) & inText0) |
       (window(&FrameByteMasks::special, 1) & inText1)) != 0) {
    return kNotShort;
  }
  // The delimiters before the terminator: a CR left out is none.
  const std::uint64_t inFrame0 = bitsBelow(length);
  const std::uint64_t inFrame1 = length > 64 ? bitsBelow(length - 64) : 0;
  const std::uint64_t delimiters0 = window(&FrameByteMasks::delimiter, 0) & inFrame0;
  const std::uint64_t delimiters1 = window(&FrameByteMasks::delimiter, 1) & inFrame1;
  const std::size_t delimiters = countBits(delimiters0) + countBits(delimiters1);
  if (delimiters != expectedFields_ || delimiters == 0) return kNotShort;
  std::size_t zeroCount = 0;
  const char* const fieldsEnd = data + textEnd;
  const auto noteZeroFields = [&](std::uint64_t open, std::size_t offset) {
    for (; open != 0; open &= open - 1) {
      const char* const field =
          data + from + offset + static_cast<std::size_t>(std::countr_zero(open)) + 1;
      const FieldExtent extent = measureField(field, fieldsEnd, data + size, delimiter_);
      const std::string_view text(field, extent.length);
      shortZeroFields_[zeroCount] = text;
      zeroCount += extent.zerosAndPoints || isZeroNumberText(text) ? 1 : 0;
    }
  };
  noteZeroFields(window(&FrameByteMasks::openField, 0) & inFrame0, 0);
  noteZeroFields(window(&FrameByteMasks::openField, 1) & inFrame1, 64);
  const std::size_t textBegin =
      from + 1 +
      (delimiters0 != 0 ? static_cast<std::size_t>(std::countr_zero(delimiters0))
                        : 64 + static_cast<std::size_t>(std::countr_zero(delimiters1)));
  ++stats_.framesConverted;
  sink_.delimitedText({std::string_view(data + textBegin, textEnd - textBegin), delimiter_,
                       delimiters, std::span(shortZeroFields_.data(), zeroCount), size - textEnd},
                      start + begin);
  return end;
}

DelimitedScanner::FrameExtent DelimitedScanner::measureFrame(const char* data, std::size_t size,
                                                             std::size_t from) {
  FrameExtent frame;
  openFields_.clear();
  bool delimiterSeen = false;
  // Blocks lie at multiples of the block size in the bytes, and their masks
  // are made a batch at a time, so that a frame that begins in the block its
  // predecessor ended in finds that block's masks made already: each byte is
  // looked at once, not once per frame that touches its block.
  const std::size_t firstOffset = from % FrameMaskFinder::kBlockSize;
  std::uint64_t inside = ~std::uint64_t{0} << firstOffset;  // the block's bits at or after `from`
  for (std::size_t blockStart = from - firstOffset;;
       blockStart += FrameMaskFinder::kBlockSize, inside = ~std::uint64_t{0}) {
    const std::size_t left = size - blockStart;
    const FrameByteMasks& masks = blockMasksAt(data, size, blockStart);
    std::uint64_t before = inside;  // the bits of this block inside the frame
    for (std::uint64_t bits = masks.terminatorStart & inside; bits != 0; bits &= bits - 1) {
      const auto offset = static_cast<std::size_t>(std::countr_zero(bits));
      const std::size_t at = blockStart + offset;
      // A terminator cut off by the end of the bytes is left to the mask-bit
      // scan, which knows how to wait for the rest.
      if (size - at < terminator_.size()) return frame;
      if (matchesAt(data + at, terminator_)) {
        frame.complete = true;
        frame.end = at;
        before &= (std::uint64_t{1} << offset) - 1;
        break;
      }
    }
    const std::uint64_t delimiters = masks.delimiter & before;
    if (!delimiterSeen && delimiters != 0) {
      delimiterSeen = true;
      frame.firstDelimiter = blockStart + static_cast<std::size_t>(std::countr_zero(delimiters));
    }
    frame.delimiters += countBits(delimiters);
    if (const std::uint64_t specials = masks.special & before; specials != 0) {
      frame.specials += countBits(specials);
    }
    if (frame.delimiters <= kMaxFields) {
      for (std::uint64_t bits = masks.openField & before; bits != 0; bits &= bits - 1) {
        openFields_.push_back(blockStart + static_cast<std::size_t>(std::countr_zero(bits)));
      }
    }
    if (frame.complete || left <= FrameMaskFinder::kBlockSize) break;
  }
  // A CR just before the terminator is left out of the frame, and so is no
  // line break inside it. The header holds none, so the CR is one counted.
  if (frame.complete && carriageReturnLeftOut_ && frame.end > from && data[frame.end - 1] == '\r') {
    --frame.specials;
  }
  return frame;
}

void DelimitedScanner::wholeFrame(const char* data, std::size_t size, std::size_t begin,
                                  std::uint64_t start, const FrameExtent& frame) {
  const char* const frameBytes = data + begin;
  const std::size_t length = frame.end - begin;
  if (length > maxFrameLength_) {
    ++stats_.framesTooLong;
    return;
  }
  if (frame.specials > 0 || frame.delimiters > kMaxFields) {
    // Byte by byte, as the mask-bit scan would see it, without a CR that is
    // left out.
    startFrame(start + begin);
    const std::size_t noted = carriageReturnLeftOut_ && length > 0 && frameBytes[length - 1] == '\r'
                                  ? length - 1
                                  : length;
    for (std::size_t at = 0; at < noted && textEnd_ == kNoTextEnd; ++at) {
      noteFrameByte(classes_[static_cast<unsigned char>(frameBytes[at])], at);
    }
    frameEnded(frameBytes, length);
    return;
  }
  if (frame.delimiters != expectedFields_) {
    ++stats_.framesWithWrongFieldCount;
    ++stats_.wrongFieldCountsSeen[static_cast<std::int64_t>(frame.delimiters)];
    return;
  }
  ++stats_.framesConverted;
  if (frame.delimiters == 0) {
    sink_.delimitedFrame({}, start + begin);
    return;
  }
  // The frame holds at least its header before the terminator.
  const std::size_t end =
      carriageReturnLeftOut_ && data[frame.end - 1] == '\r' ? frame.end - 1 : frame.end;
  zeroFields_.clear();
  for (const std::size_t delimiter : openFields_) {
    // Fields that may read as zero are mostly a few zeros and a point.
    const char* const field = data + delimiter + 1;
    const FieldExtent extent = measureField(field, data + end, data + size, delimiter_);
    const std::string_view text(field, extent.length);
    // Nothing but zeros and points leaves no number, or a number of zeros.
    if (extent.zerosAndPoints || isZeroNumberText(text)) zeroFields_.push_back(text);
  }
  const std::size_t textBegin = frame.firstDelimiter + 1;
  sink_.delimitedText({std::string_view(data + textBegin, end - textBegin), delimiter_,
                       frame.delimiters, zeroFields_, size - end},
                      start + begin);
}

DelimitedScanner::Step DelimitedScanner::scanWholeFrames(std::string_view bytes,
                                                         std::uint64_t start, bool logEnded) {
  const char* const data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t next = static_cast<std::size_t>(resumeAt_ - start);
  maskedBytes_ = 0;  // masks made of other bytes
  for (;;) {
    // Mostly the next header follows its frame's terminator at once.
    const void* const found = next >= size ? nullptr
                              : data[next] == header_.front()
                                  ? data + next
                                  : std::memchr(data + next, header_.front(), size - next);
    if (found == nullptr) {
      resumeAt_ = start + std::max(next, size);
      return logEnded ? Step::kEnded : Step::kNeedMore;
    }
    const auto begin = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    if (size - begin < header_.size()) {
      // No later header fits either.
      resumeAt_ = start + begin;
      return logEnded ? Step::kEnded : Step::kNeedMore;
    }
    if (!matchesAt(data + begin, header_)) {
      next = begin + 1;
      continue;
    }
    if (const std::size_t end = shortFrame(data, size, begin, start); end != kNotShort) {
      next = end + terminator_.size();
      if (sink_.failed()) {
        resumeAt_ = start + next;
        return Step::kEnded;
      }
      continue;
    }
    const FrameExtent frame = measureFrame(data, size, begin + header_.size());
    if (!frame.complete) {
      if (logEnded) {
        // No later header can have a terminator either.
        ++stats_.headersWithoutTerminator;
        resumeAt_ = start + size;
        return Step::kEnded;
      }
      // The rest of this frame comes with the next bytes: the mask-bit scan
      // takes it from its header on and keeps its state meanwhile.
      resumeAt_ = start + begin;
      bool stoppedAfterFrame = false;
      return scanMaskBits(bytes, start, logEnded, false, stoppedAfterFrame);
    }
    wholeFrame(data, size, begin, start, frame);
    next = frame.end + terminator_.size();
    if (sink_.failed()) {
      resumeAt_ = start + next;
      return Step::kEnded;
    }
  }
}

DelimitedScanner::Step DelimitedScanner::scanMaskBits(std::string_view bytes, std::uint64_t start,
                                                      bool logEnded, bool stopAfterFrame,
                                                      bool& stoppedAfterFrame) {
  const char* const data = bytes.data();
  const std::size_t size = bytes.size();
  // Offsets into `bytes` from here on.
  std::size_t next = static_cast<std::size_t>(resumeAt_ - start);  // the next byte to look at
  // Where the open frame began. Its first bytes may be gone when they are no
  // longer needed: then this lies before `bytes`, wrapped around, and only
  // offsets from it (which unsigned arithmetic keeps exact) are used.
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
            if (!logEnded) {
              holdFrameText(data, frameStart);
              return Step::kNeedMore;
            }
            // No later header can have a terminator either.
            ++stats_.headersWithoutTerminator;
            inFrame_ = false;
            return Step::kEnded;
          }
          if (matchesAt(data + at, terminator_)) {
            frameEnded(openFrameBytes(data, frameStart), at - frameStart);
            next = at + terminator_.size();
            if (sink_.failed()) {
              resumeAt_ = start + next;
              return Step::kEnded;
            }
            if (stopAfterFrame) {
              resumeAt_ = start + next;
              stoppedAfterFrame = true;
              return Step::kNeedMore;
            }
            continue;
          }
        }
        if (textEnd_ != kNoTextEnd) continue;
        if (carriageReturnLeftOut_ && data[at] == '\r') {
          // A CR just before the terminator is not part of the frame.
          if (size - at - 1 < terminator_.size() && !logEnded) {
            resumeAt_ = start + at;
            holdFrameText(data, frameStart);
            return Step::kNeedMore;
          }
          if (size - at - 1 >= terminator_.size() &&
              std::string_view(data + at + 1, terminator_.size()) == terminator_) {
            continue;
          }
        }
        noteFrameByte(byteClass, at - frameStart);
      }
    }
    batchStart += length;
    next = std::max(next, batchStart);
  }
  resumeAt_ = start + std::max(next, size);
  if (!logEnded) {
    holdFrameText(data, frameStart);
    return Step::kNeedMore;
  }
  if (inFrame_) {
    ++stats_.headersWithoutTerminator;
    inFrame_ = false;
  }
  return Step::kEnded;
}

}  // namespace plenvik
