#include "delimited/byte_set_masks.h"

#include <algorithm>
#include <cstring>

#if PLENVIK_BYTE_MASKS_SSE2
#define PLENVIK_HAS_SSE2 1
// Not on Windows: mingw-w64's GCC does not align the stack for 32-byte
// vectors, and a spilled one would fault.
#if (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define PLENVIK_HAS_AVX2 1
#include <immintrin.h>
#endif
#endif

namespace plenvik {

namespace {

using Values = std::array<unsigned char, ByteSetMasks::kMaxValues>;

void plainMasks(const std::array<bool, 256>& member, const char* bytes, std::size_t blocks,
                std::uint64_t* masks) {
  for (std::size_t block = 0; block < blocks; ++block) {
    const char* const at = bytes + block * ByteSetMasks::kBlockSize;
    std::uint64_t mask = 0;
    for (std::size_t index = 0; index < ByteSetMasks::kBlockSize; ++index) {
      mask |= std::uint64_t{member[static_cast<unsigned char>(at[index])]} << index;
    }
    masks[block] = mask;
  }
}

#if PLENVIK_HAS_SSE2

// x86-64 guarantees SSE2: no processor check is needed for this kernel.
void sse2Masks(const Values& values, const char* bytes, std::size_t blocks, std::uint64_t* masks) {
  __m128i targets[ByteSetMasks::kMaxValues];
  for (std::size_t index = 0; index < values.size(); ++index) {
    targets[index] = _mm_set1_epi8(static_cast<char>(values[index]));
  }
  for (std::size_t block = 0; block < blocks; ++block) {
    const char* const at = bytes + block * ByteSetMasks::kBlockSize;
    std::uint64_t mask = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + part * 16));
      __m128i hits = _mm_cmpeq_epi8(chunk, targets[0]);
      for (std::size_t index = 1; index < ByteSetMasks::kMaxValues; ++index) {
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, targets[index]));
      }
      mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hits))} << (part * 16);
    }
    masks[block] = mask;
  }
}

#endif

#if PLENVIK_HAS_AVX2

// Compiled for AVX2 whatever the build's target; called only after the
// processor was asked.
__attribute__((target("avx2"))) void avx2Masks(const Values& values, const char* bytes,
                                               std::size_t blocks, std::uint64_t* masks) {
  __m256i targets[ByteSetMasks::kMaxValues];
  for (std::size_t index = 0; index < values.size(); ++index) {
    targets[index] = _mm256_set1_epi8(static_cast<char>(values[index]));
  }
  for (std::size_t block = 0; block < blocks; ++block) {
    const char* const at = bytes + block * ByteSetMasks::kBlockSize;
    std::uint64_t mask = 0;
    for (int part = 0; part < 2; ++part) {
      const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + part * 32));
      __m256i hits = _mm256_cmpeq_epi8(chunk, targets[0]);
      for (std::size_t index = 1; index < ByteSetMasks::kMaxValues; ++index) {
        hits = _mm256_or_si256(hits, _mm256_cmpeq_epi8(chunk, targets[index]));
      }
      mask |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hits))} << (part * 32);
    }
    masks[block] = mask;
  }
}

bool processorHasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

#endif

bool isNonZeroDigitByte(unsigned char byte) { return static_cast<unsigned char>(byte - '1') < 9; }

bool isSpecialFrameByte(unsigned char byte) {
  return byte == ' ' || byte == '\t' || byte == 0 || byte == 'e' || byte == 'E';
}

bool isSignByte(unsigned char byte) { return byte == '+' || byte == '-'; }

// Reads kBlockSize + kLookAhead bytes.
FrameByteMasks plainFrameMasks(char terminatorStart, char delimiter, const char* bytes) {
  FrameByteMasks masks;
  for (std::size_t index = 0; index < FrameMaskFinder::kBlockSize; ++index) {
    const auto byte = static_cast<unsigned char>(bytes[index]);
    const std::uint64_t bit = std::uint64_t{1} << index;
    if (byte == static_cast<unsigned char>(terminatorStart)) masks.terminatorStart |= bit;
    if (isSpecialFrameByte(byte)) masks.special |= bit;
    if (byte != static_cast<unsigned char>(delimiter)) continue;
    masks.delimiter |= bit;
    const auto next = static_cast<unsigned char>(bytes[index + 1]);
    const auto afterNext = static_cast<unsigned char>(bytes[index + 2]);
    if (!isNonZeroDigitByte(next) && !(isSignByte(next) && isNonZeroDigitByte(afterNext))) {
      masks.openField |= bit;
    }
  }
  return masks;
}

#if PLENVIK_HAS_SSE2

__m128i sse2NonZeroDigits(__m128i chunk) {
  const __m128i offset = _mm_sub_epi8(chunk, _mm_set1_epi8('1'));
  return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(8)), offset);
}

FrameByteMasks sse2FrameMasks(char terminatorStart, char delimiter, const char* bytes) {
  const __m128i terminators = _mm_set1_epi8(terminatorStart);
  const __m128i delimiters = _mm_set1_epi8(delimiter);
  FrameByteMasks masks;
  for (int part = 0; part < 4; ++part) {
    const char* const at = bytes + part * 16;
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const __m128i afterNext = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2));
    const __m128i delimiter = _mm_cmpeq_epi8(chunk, delimiters);
    const __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(' ')),
                     _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\t'))),
        _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_setzero_si128()),
                     _mm_cmpeq_epi8(_mm_or_si128(chunk, _mm_set1_epi8(0x20)), _mm_set1_epi8('e'))));
    const __m128i sign = _mm_or_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8('+')),
                                      _mm_cmpeq_epi8(next, _mm_set1_epi8('-')));
    const __m128i settled =
        _mm_or_si128(sse2NonZeroDigits(next), _mm_and_si128(sign, sse2NonZeroDigits(afterNext)));
    const int shift = part * 16;
    const auto bits = [shift](__m128i lanes) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(lanes))} << shift;
    };
    masks.terminatorStart |= bits(_mm_cmpeq_epi8(chunk, terminators));
    masks.delimiter |= bits(delimiter);
    masks.special |= bits(special);
    masks.openField |= bits(_mm_andnot_si128(settled, delimiter));
  }
  return masks;
}

#endif

#if PLENVIK_HAS_AVX2

__attribute__((target("avx2"))) __m256i avx2NonZeroDigits(__m256i chunk) {
  const __m256i offset = _mm256_sub_epi8(chunk, _mm256_set1_epi8('1'));
  return _mm256_cmpeq_epi8(_mm256_min_epu8(offset, _mm256_set1_epi8(8)), offset);
}

__attribute__((target("avx2"))) FrameByteMasks avx2FrameMasks(char terminatorStart, char delimiter,
                                                              const char* bytes) {
  const __m256i terminators = _mm256_set1_epi8(terminatorStart);
  const __m256i delimiters = _mm256_set1_epi8(delimiter);
  FrameByteMasks masks;
  for (int part = 0; part < 2; ++part) {
    const char* const at = bytes + part * 32;
    const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    const __m256i afterNext = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2));
    const __m256i delimiter = _mm256_cmpeq_epi8(chunk, delimiters);
    const __m256i special = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(chunk, _mm256_set1_epi8(' ')),
                        _mm256_cmpeq_epi8(chunk, _mm256_set1_epi8('\t'))),
        _mm256_or_si256(_mm256_cmpeq_epi8(chunk, _mm256_setzero_si256()),
                        _mm256_cmpeq_epi8(_mm256_or_si256(chunk, _mm256_set1_epi8(0x20)),
                                          _mm256_set1_epi8('e'))));
    const __m256i sign = _mm256_or_si256(_mm256_cmpeq_epi8(next, _mm256_set1_epi8('+')),
                                         _mm256_cmpeq_epi8(next, _mm256_set1_epi8('-')));
    const __m256i settled = _mm256_or_si256(avx2NonZeroDigits(next),
                                            _mm256_and_si256(sign, avx2NonZeroDigits(afterNext)));
    // A lambda would not be compiled for AVX2: the masks are taken one by one.
    const int shift = part * 32;
    masks.terminatorStart |= std::uint64_t{static_cast<std::uint32_t>(
                                 _mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, terminators)))}
                             << shift;
    masks.delimiter |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(delimiter))}
                       << shift;
    masks.special |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(special))}
                     << shift;
    masks.openField |= std::uint64_t{static_cast<std::uint32_t>(
                           _mm256_movemask_epi8(_mm256_andnot_si256(settled, delimiter)))}
                       << shift;
  }
  return masks;
}

#endif

}  // namespace

bool byteScanKernelRuns(ByteScanKernel kernel) {
  switch (kernel) {
    case ByteScanKernel::kPlain:
      return true;
    case ByteScanKernel::kSse2:
#if PLENVIK_HAS_SSE2
      return true;
#else
      return false;
#endif
    case ByteScanKernel::kAvx2:
#if PLENVIK_HAS_AVX2
      return processorHasAvx2();
#else
      return false;
#endif
  }
  return false;
}

ByteScanKernel fastestByteScanKernel() {
  if (byteScanKernelRuns(ByteScanKernel::kAvx2)) return ByteScanKernel::kAvx2;
  if (byteScanKernelRuns(ByteScanKernel::kSse2)) return ByteScanKernel::kSse2;
  return ByteScanKernel::kPlain;
}

ByteSetMasks::ByteSetMasks(std::span<const unsigned char> values, ByteScanKernel kernel)
    : kernel_(byteScanKernelRuns(kernel) ? kernel : ByteScanKernel::kPlain) {
  // Unused slots repeat the first value, which changes no mask.
  values_.fill(values.empty() ? 0 : values[0]);
  for (std::size_t index = 0; index < values.size() && index < kMaxValues; ++index) {
    values_[index] = values[index];
    member_[values[index]] = true;
  }
}

void ByteSetMasks::blockMasks(const char* bytes, std::size_t blocks, std::uint64_t* masks) const {
  switch (kernel_) {
#if PLENVIK_HAS_AVX2
    case ByteScanKernel::kAvx2:
      avx2Masks(values_, bytes, blocks, masks);
      return;
#endif
#if PLENVIK_HAS_SSE2
    case ByteScanKernel::kSse2:
      sse2Masks(values_, bytes, blocks, masks);
      return;
#endif
    default:
      plainMasks(member_, bytes, blocks, masks);
      return;
  }
}

std::uint64_t ByteSetMasks::tailMask(const char* bytes, std::size_t length) const {
  std::uint64_t mask = 0;
  for (std::size_t index = 0; index < length && index < kBlockSize; ++index) {
    mask |= std::uint64_t{member_[static_cast<unsigned char>(bytes[index])]} << index;
  }
  return mask;
}

}  // namespace plenvik

namespace plenvik {

FrameMaskFinder::FrameMaskFinder(char terminatorStart, char delimiter, ByteScanKernel kernel)
    : kernel_(byteScanKernelRuns(kernel) ? kernel : ByteScanKernel::kPlain),
      terminatorStart_(terminatorStart),
      delimiter_(delimiter),
      padding_('x') {
  // Padding must look like ordinary text that settles no field.
  for (const char candidate : {'x', 'y', 'z'}) {
    if (candidate != terminatorStart && candidate != delimiter) {
      padding_ = candidate;
      break;
    }
  }
}

FrameByteMasks FrameMaskFinder::block(const char* bytes) const {
  switch (kernel_) {
#if PLENVIK_HAS_AVX2
    case ByteScanKernel::kAvx2:
      return avx2FrameMasks(terminatorStart_, delimiter_, bytes);
#endif
#if PLENVIK_HAS_SSE2
    case ByteScanKernel::kSse2:
      return sse2FrameMasks(terminatorStart_, delimiter_, bytes);
#endif
    default:
      return plainFrameMasks(terminatorStart_, delimiter_, bytes);
  }
}

FrameByteMasks FrameMaskFinder::tail(const char* bytes, std::size_t length) const {
  std::array<char, kBlockSize + kLookAhead> padded;
  padded.fill(padding_);
  const std::size_t held = std::min(length, padded.size());
  if (held > 0) std::memcpy(padded.data(), bytes, held);
  FrameByteMasks masks = block(padded.data());
  if (length < kBlockSize) {
    const std::uint64_t inside = (std::uint64_t{1} << length) - 1;
    masks.terminatorStart &= inside;
    masks.delimiter &= inside;
    masks.special &= inside;
    masks.openField &= inside;
  }
  return masks;
}

}  // namespace plenvik
