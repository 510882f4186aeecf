/*
 * Decodes the bytes of a definition to Unicode, taking each well-formed UTF-8 sequence as such and
 * any other byte as Windows-1252. decodeDefinitionText() decides anew at each position, so one
 * text may mix both encodings and no input is refused. The UTF-8 and UTF-16 functions encode its
 * result and so agree on the characters.
 */
#include "plenvik/definition_text.h"

#include <array>
#include <cstdint>

namespace plenvik {

namespace {

// Windows-1252's characters for the bytes 0x80 to 0x9F; the rest of the
// upper half is Latin-1, the byte's own number. Its five holes keep their
// own number, as Windows decodes them.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t windows1252(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char32_t{byte};
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at the start of `bytes` and
// its code point; 0 when none starts there (RFC 3629: no overlong form, no
// surrogate, nothing beyond U+10FFFF).
std::size_t utf8Sequence(std::string_view bytes, char32_t& codePoint) {
  // Needs at least one byte in `bytes`. The lead byte alone fixes the length; 0xC0 and 0xC1 are
  // left out below, as they could only start overlong forms.
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  char32_t value = 0;
  // The smallest code point that needs this length. E0 80 AF would give 0x2F, below 0x800, and is
  // refused as overlong.
  char32_t lowest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
    lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    lowest = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop, which would read past the end of a sequence cut short.
  if (bytes.size() < length) return 0;
  for (std::size_t index = 1; index < length; ++index) {
    const auto byte = static_cast<unsigned char>(bytes[index]);
    if (!isContinuation(byte)) return 0;
    value = (value << 6) | (byte & 0x3F);
  }
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  codePoint = value;
  return length;
}

// U+20AC, for example, takes the three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string& text, char32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::u32string decodeDefinitionText(std::string_view bytes) {
  std::u32string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const auto byte = static_cast<unsigned char>(bytes[0]);
    char32_t codePoint = 0;
    std::size_t length = byte < 0x80 ? 0 : utf8Sequence(bytes, codePoint);
    // Only one byte is used up, so the next one gets its own try as the start of a sequence. ASCII
    // comes this way too and keeps its number.
    if (length == 0) {
      codePoint = windows1252(byte);
      length = 1;
    }
    text += codePoint;
    bytes.remove_prefix(length);
  }
  return text;
}

std::string definitionTextAsUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char32_t c : decodeDefinitionText(bytes)) appendUtf8(text, c);
  return text;
}

std::u16string definitionTextAsUtf16(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (const char32_t c : decodeDefinitionText(bytes)) {
    if (c < 0x10000) {
      text += static_cast<char16_t>(c);
    } else {
      // U+1F30A less 0x10000 is 0xF30A; its upper ten bits, 0x3C, give D83C and its lower ten,
      // 0x30A, give DF0A.
      text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return text;
}

}  // namespace plenvik
