#include "number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace plenvik {

std::size_t integerText(std::int64_t value, char* out) {
  return static_cast<std::size_t>(
      std::to_chars(out, out + kMaxIntegerText, value).ptr - out);
}

std::size_t fixedText(double value, char* out) {
  if (!std::isfinite(value)) {
    // to_chars spells these differently across libraries; C's printf is the
    // reference.
    const char* text = std::isnan(value) ? "nan" : "inf";
    std::size_t length = 0;
    if (std::signbit(value)) out[length++] = '-';
    std::memcpy(out + length, text, 3);
    return length + 3;
  }
  return static_cast<std::size_t>(
      std::to_chars(out, out + kMaxFixedText, value, std::chars_format::fixed, 6)
          .ptr -
      out);
}

}  // namespace plenvik
