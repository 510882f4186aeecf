/*
 * Turns the text columns of a field table into the numeric layout that frame decoding works from.
 * Each record's size token is parsed, checked and added to the frame length, then its encoding
 * letter and size together are looked up in a table of types. Results are written into the records
 * as the walk proceeds, and the first refused record ends it with 0.
 */
#include "binary_layout.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "module_streams.h"

namespace plenvik {

namespace {

struct TypeRow {
  char encodingType;
  std::int32_t size;
  TypeCode typeCode;
  const char* printFormat;
};

// Letter and size must both match: 'S' with 4 bytes is kSigned32, while 'F' with 8 bytes matches
// no row and stays kNotDecoded.
constexpr TypeRow kTypeRows[] = {
    {'S', 2, kSigned16, "%hd "},   {'U', 2, kUnsigned16, "%hu "},
    {'S', 4, kSigned32, "%d "},    {'U', 4, kUnsigned32, "%u "},
    {'F', 4, kFloat32, "%f "},     {'D', 8, kFloat64, "%f "},
};

bool isCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

}  // namespace

std::int32_t readSizeToken(std::string_view token) {
  std::size_t at = 0;
  while (at < token.size() && isCSpace(token[at])) ++at;
  bool negative = false;
  if (at < token.size() && (token[at] == '+' || token[at] == '-')) {
    negative = token[at] == '-';
    ++at;
  }
  std::int64_t magnitude = 0;
  // One above the largest int32, so "-2147483648" survives exactly while "2147483648" clamps to
  // 2147483647. Capping at every digit also keeps the multiplication far from int64 overflow.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; at < token.size() && token[at] >= '0' && token[at] <= '9'; ++at) {
    magnitude = std::min(kLimit, magnitude * 10 + (token[at] - '0'));
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
}

std::int32_t prepareBinaryLayout(FieldTable& table) {
  std::int64_t frameLength = 0;
  for (std::int32_t index = 0; index < table.count; ++index) {
    FieldDef& record = table.records[index];
    const std::string_view name = textOf(record.name);
    // Tested before parsing, because readSizeToken would read "V" as a plain 0.
    if (record.sizeText[0] == 'V') {
      modulePrint(moduleErr, "Error: Variable field size in binary frame.\n");
      return 0;
    }
    record.size = readSizeToken(textOf(record.sizeText));
    // A negative size would move the decoder backwards, outside its frame.
    if (record.size < 0) {
      modulePrint(moduleErr, "Error: Negative field size in binary frame %s.\n",
                  record.name.data());
      return 0;
    }
    frameLength += record.size;
    if (frameLength > std::numeric_limits<std::int32_t>::max()) {
      modulePrint(moduleErr, "Error: Binary frame too long at field %s.\n",
                  record.name.data());
      return 0;
    }
    if (record.encoding[0] != 'B' && name != "INSTRUMENT") {
      modulePrint(moduleErr, "Error: Ascii field in binary frame %s.\n",
                  record.name.data());
      return 0;
    }
    // Reset first, so a table prepared a second time keeps no type code from the earlier run.
    record.typeCode = kNotDecoded;
    for (const TypeRow& row : kTypeRows) {
      // An empty encoding gets this far only on an INSTRUMENT record; its second character is then
      // not considered.
      if (record.encoding[0] != '\0' && record.encoding[1] == row.encodingType &&
          record.size == row.size) {
        record.typeCode = row.typeCode;
        // The zero fill supplies the terminator that the copy leaves out.
        record.printFormat.fill('\0');
        std::memcpy(record.printFormat.data(), row.printFormat,
                    std::strlen(row.printFormat));
        break;
      }
    }
  }
  return static_cast<std::int32_t>(frameLength);
}

}  // namespace plenvik
