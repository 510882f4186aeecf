// The field table: what an instrument definition file says about one frame.
//
// One FieldDef per accepted definition line, in file order; the first record
// is the instrument record, whose name selects the converter and whose ident is
// the frame header text. The seven texts come from the definition reader; the
// derived members are filled only for binary instruments, by
// prepareBinaryLayout, and hold nothing meaningful before.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plenvik {

inline constexpr std::size_t kTokenCapacity = 16;  // 15 characters and a NUL
inline constexpr std::int32_t kMaxFieldRecords = 1024;

using TokenText = std::array<char, kTokenCapacity>;

// The text held in a NUL-terminated fixed-width member.
inline std::string_view textOf(const TokenText& member) { return std::string_view(member.data()); }

struct FieldDef {
  TokenText name{};
  TokenText ident{};
  TokenText aux1{};
  TokenText sizeText{};
  TokenText encoding{};
  TokenText aux2{};
  TokenText kind{};

  std::int32_t size = 0;
  std::int32_t typeCode = 0;
  // The type the typed outputs keep the value in: typeCode, except for a
  // big-endian integer of 1 or 8 bytes, whose typeCode stays 0 ("0.0" in the
  // column text) while the typed outputs carry its value.
  std::int32_t valueTypeCode = 0;
  // An encoding that begins with "L": the value is stored least significant
  // byte first and read where it lies, never reversed.
  bool littleEndian = false;
};

struct FieldTable {
  std::array<FieldDef, kMaxFieldRecords> records{};
  std::int32_t count = 0;
};

}  // namespace plenvik
