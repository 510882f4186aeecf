// How the text of a definition (record names, units, the frame header) leaves
// the library as Unicode. A definition is bytes: most are ASCII or UTF-8, but
// many were written on Windows in its code page, Windows-1252 ("\xB0C" for
// "°C"). Every output that stores text as Unicode (Python strings, netCDF
// attributes, a MAT-file's characters) decodes it by this one rule, so that a
// unit reads the same everywhere and no byte makes a conversion fail.
#pragma once

#include <string>
#include <string_view>

namespace plenvik {

// Decodes `bytes` into code points: each well-formed UTF-8 sequence is the
// character it encodes; every other byte (a stray continuation byte, a cut,
// overlong or surrogate sequence, 0xC0, 0xC1, 0xF5 to 0xFF) is the character
// Windows-1252 gives it. The five bytes that Windows-1252 leaves undefined,
// 0x81 0x8D 0x8F 0x90 0x9D, become the C1 controls of the same number
// (U+0081...), as Windows itself decodes them, so that no byte is lost and
// none becomes U+FFFD. ASCII is kept as it is; the result is never longer
// than `bytes`.
std::u32string decodeDefinitionText(std::string_view bytes);

// The same text encoded as UTF-8; `bytes` itself when it is UTF-8 already.
std::string definitionTextAsUtf8(std::string_view bytes);

// The same text encoded as UTF-16 (a MAT-file's characters): characters
// beyond U+FFFF as surrogate pairs.
std::u16string definitionTextAsUtf16(std::string_view bytes);

}  // namespace plenvik
