// A short frame text's fields read side by side, the bounds of all of them
// found first: what the typed outputs read most frames by.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace plenvik {

// The frames a kernel takes: texts of at most this many bytes, of which the
// kFrameFieldsReach bytes from the text's start may be read (what lies past
// the text means nothing), and at most kFrameFieldsMost fields read.
inline constexpr std::size_t kFrameFieldsLongestText = 128;
inline constexpr std::size_t kFrameFieldsReach = kFrameFieldsLongestText + 8;
inline constexpr std::size_t kFrameFieldsMost = 32;

// One instruction set's kernel.
struct FrameFieldKernels {
  // The first `count` fields of `text`, one `delimiter` apart, into
  // values[0..count), as readTextFields gives them (NaN where the text holds
  // fewer fields). `zeroFields`, views into `text`, are every field that
  // reads as zero, as the scan finds them: a field that begins where one of
  // them begins reads as zero, whatever it holds, and a field that reads as
  // zero is among them. `values` has room for kFrameFieldsMost,
  // and what lies past `count` means nothing afterwards.
  void (*read)(std::string_view text, char delimiter, std::span<const std::string_view> zeroFields,
               std::size_t count, double* values);
};

// The vector kernel where both this build and the running processor have
// it, else null. The processor is asked once, at the first call.
const FrameFieldKernels* frameFieldKernels();

// The AVX2 kernel as built, whatever the processor: null where the build has
// none. Only frameFieldKernels, which asks the processor first, hands it out.
const FrameFieldKernels* avx2FrameFieldKernels();

}  // namespace plenvik
