// Finding the bytes of a small set of values many bytes at a time, and the
// other byte-parallel work on log text. The kernels behind these, one file
// per instruction set, and the one choice among them are in simd/ (reading
// numbers has its own, values/short_decimal.h); the scan itself sees bit masks
// and plain calls.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "simd/byte_masks.h"

// SSE2 is part of every x86-64 processor: no check at run time is needed for
// the inline copy below.
#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE2__)
#define PLENVIK_BYTE_MASKS_SSE2 1
#include <emmintrin.h>
#endif

namespace plenvik {

class ByteSetMasks {
 public:
  static constexpr std::size_t kBlockSize = kMaskBlockSize;
  static constexpr std::size_t kMaxValues = kMaxByteSetValues;

  // Looks for `values` (1 to kMaxValues bytes; repeats allowed; more are
  // ignored) with `kernel`, or with the plain kernel when that cannot run here.
  ByteSetMasks(std::span<const unsigned char> values, ByteScanKernel kernel);

  // For each of the `blocks` blocks of kBlockSize bytes at `bytes`, a mask
  // whose bit i is set when byte i of the block is one of the values. Reads
  // exactly blocks * kBlockSize bytes.
  void blockMasks(const char* bytes, std::size_t blocks, std::uint64_t* masks) const {
    blockMasks_(set_, bytes, blocks, masks);
  }

  // The mask of the `length` (< kBlockSize) bytes at `bytes`; reads only those.
  std::uint64_t tailMask(const char* bytes, std::size_t length) const;

 private:
  decltype(ByteMaskKernels::blockMasks) blockMasks_;  // chosen at construction
  ByteSet set_;
};

class FrameMaskFinder {
 public:
  static constexpr std::size_t kBlockSize = kMaskBlockSize;
  // block() looks this far past the block, for the start of the last fields.
  static constexpr std::size_t kLookAhead = kFrameMaskLookAhead;

  // Masks for frames ended by a terminator that begins with
  // `terminatorStart` and split by `delimiter`, made with `kernel`, or with
  // the plain kernel when that cannot run here.
  FrameMaskFinder(char terminatorStart, char delimiter, ByteScanKernel kernel);

  // The masks of the kBlockSize bytes at `bytes`; reads kBlockSize +
  // kLookAhead bytes. Inline: the scan asks for every block of a frame, and
  // the kernel was chosen at construction.
  FrameByteMasks block(const char* bytes) const {
    return frameMasks_(terminatorStart_, delimiter_, bytes);
  }

  // block() of each of the `count` blocks at `bytes`, into `masks`; reads
  // count * kBlockSize + kLookAhead bytes.
  void blocks(const char* bytes, std::size_t count, FrameByteMasks* masks) const {
    frameMaskBlocks_(terminatorStart_, delimiter_, bytes, count, masks);
  }

  // The masks of the `length` bytes at `bytes` (any length; reads only
  // those): bits past min(length, kBlockSize) are clear, and a delimiter
  // among the last bytes counts as open when its field's start is not there
  // to be seen.
  FrameByteMasks tail(const char* bytes, std::size_t length) const;

 private:
  decltype(ByteMaskKernels::frameMasks) frameMasks_;  // chosen at construction
  decltype(ByteMaskKernels::frameMaskBlocks) frameMaskBlocks_;
  char terminatorStart_;
  char delimiter_;
  char padding_;  // a byte that is none of the bytes looked for
};

// Copies `length` bytes from `from` to `to` (which do not overlap), every
// byte `before` turned into `after`. Inline: it runs once or twice for every
// line of delimited output.
inline void copyReplacingByte(char* to, const char* from, std::size_t length, char before,
                              char after) {
#if PLENVIK_BYTE_MASKS_SSE2
  const __m128i befores = _mm_set1_epi8(before);
  const __m128i afters = _mm_set1_epi8(after);
  const auto replaced = [&](__m128i chunk) {
    const __m128i hits = _mm_cmpeq_epi8(chunk, befores);
    return _mm_or_si128(_mm_andnot_si128(hits, chunk), _mm_and_si128(hits, afters));
  };
  // Short runs, as between the zero fields of a line, in two copies that
  // overlap, not byte by byte: the same bytes come out, with no branch per
  // byte.
  if (length < 16) {
    if (length >= 8) {
      const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
      const __m128i last = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + length - 8));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(to), replaced(head));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(to + length - 8), replaced(last));
      return;
    }
    if (length >= 4) {
      std::int32_t head = 0;
      std::int32_t last = 0;
      std::memcpy(&head, from, 4);
      std::memcpy(&last, from + length - 4, 4);
      head = _mm_cvtsi128_si32(replaced(_mm_cvtsi32_si128(head)));
      last = _mm_cvtsi128_si32(replaced(_mm_cvtsi32_si128(last)));
      std::memcpy(to, &head, 4);
      std::memcpy(to + length - 4, &last, 4);
      return;
    }
  } else {
    const auto copy16 = [&](std::size_t at) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), replaced(chunk));
    };
    std::size_t at = 0;
    for (; at + 16 <= length; at += 16) copy16(at);
    // The last bytes again, ending at the end: the same bytes come out.
    if (at < length) copy16(length - 16);
    return;
  }
#endif
  for (std::size_t index = 0; index < length; ++index) {
    to[index] = from[index] == before ? after : from[index];
  }
}

// The bytes that copyReplacingByteInVectors may read and write from where it
// starts, at least.
inline constexpr std::size_t kVectorCopyReach = 64;

// copyReplacingByte in whole vectors, without a branch on the length up to
// kVectorCopyReach: reads and writes max(kVectorCopyReach, `length` rounded up
// to 16) bytes, those past `length` read for nothing and written with what
// they held. Inline, for the runs of a line between its zero fields.
inline void copyReplacingByteInVectors(char* to, const char* from, std::size_t length, char before,
                                       char after) {
#if PLENVIK_BYTE_MASKS_SSE2
  const __m128i befores = _mm_set1_epi8(before);
  const __m128i flips = _mm_set1_epi8(static_cast<char>(before ^ after));
  const auto copy16 = [&](std::size_t at) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
    const __m128i hits = _mm_cmpeq_epi8(chunk, befores);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at),
                     _mm_xor_si128(chunk, _mm_and_si128(hits, flips)));
  };
  copy16(0);
  copy16(16);
  copy16(32);
  copy16(48);
  for (std::size_t at = kVectorCopyReach; at < length; at += 16) copy16(at);
#else
  copyReplacingByte(to, from, length, before, after);
#endif
}

// The field that begins at `field`: its length, up to the first `delimiter`
// or `end` (not before `field`), and whether it holds nothing but '0' and
// '.'. Reads no byte at or past `readable` (not before `end`). Inline: it
// runs for every field that may read as zero, mostly a few bytes long, which
// 16 bytes at once settle without a branch per byte.
struct FieldExtent {
  std::size_t length = 0;
  bool zerosAndPoints = true;
};

inline FieldExtent measureField(const char* field, const char* end, const char* readable,
                                char delimiter) {
  const auto limit = static_cast<std::size_t>(end - field);
#if PLENVIK_BYTE_MASKS_SSE2
  if (readable - field >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field));
    auto stops = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(delimiter))));
    if (limit < 16) stops |= std::uint32_t{1} << limit;
    if (stops != 0) {
      const auto length = static_cast<std::size_t>(std::countr_zero(stops));
      const auto zeros = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(
          _mm_cmpeq_epi8(chunk, _mm_set1_epi8('0')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('.')))));
      const std::uint32_t inside = (std::uint32_t{1} << length) - 1;
      return {length, (zeros & inside) == inside};
    }
  }
#else
  (void)readable;
#endif
  FieldExtent extent;
  for (; extent.length < limit && field[extent.length] != delimiter; ++extent.length) {
    extent.zerosAndPoints =
        extent.zerosAndPoints && (field[extent.length] == '0' || field[extent.length] == '.');
  }
  return extent;
}

}  // namespace plenvik
