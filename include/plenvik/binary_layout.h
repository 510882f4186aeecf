// The fixed layout of a binary instrument's frame, derived from its table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plenvik/description.h"
#include "plenvik/field_table.h"
#include "plenvik/reporter.h"

namespace plenvik {

// Type codes of binary fields; kNotDecoded fields print as "0.0 ". Integers
// of 1 and 8 bytes are a typeCode only for little-endian encodings: the
// column text of a big-endian one has always been "0.0 ".
enum TypeCode : std::int32_t {
  kNotDecoded = 0,
  kSigned16 = 1,
  kUnsigned16 = 2,
  kSigned32 = 3,
  kUnsigned32 = 4,
  kFloat32 = 5,
  kFloat64 = 6,
  kSigned8 = 7,
  kUnsigned8 = 8,
  kSigned64 = 9,
  kUnsigned64 = 10,
};

// The type that a field of `encoding` (its first two characters: "B" or "L",
// then "S", "U", "F" or "D") and `size` bytes holds: S and U of 1, 2, 4 or 8
// bytes, F of 4, D of 8; kNotDecoded for any other pair. The first character
// does not choose the type, only the byte order.
TypeCode valueTypeOf(std::string_view encoding, std::int32_t size);

// Reads a size token as atoi does (leading white space, a sign, digits up to
// the first non-digit; 0 when there is no number), saturating at the limits of
// a 32-bit integer instead of overflowing.
std::int32_t readSizeToken(std::string_view token);

// Walks records 1 to count in order and sets each record's size, typeCode,
// valueTypeCode and littleEndian; returns the frame length, the
// sum of all sizes. Returns 0 when the sizes add up to 0 (no message), and 0
// with one "Error: " message on `reporter` when a record is refused: a size
// marked "V" (variable), a negative size, a frame length beyond 2147483647
// bytes, or a text encoding (first character neither "B" nor "L") on a record
// not named "INSTRUMENT". Records from the refused one on are left
// incomplete.
std::int32_t prepareBinaryLayout(FieldTable& table, Reporter& reporter);

// A record that tests the checksum byte instead of holding a value.
bool isChecksumRecord(const FieldDef& record);

// What decoding does at one record after the instrument record.
struct BinaryStep {
  // How a value step reads its field and stores it in its column. A
  // big-endian field of 2, 4 or 8 bytes is reversed in place whatever its
  // type, as later header searches see the reversed bytes; a little-endian
  // field is read where it lies and never rewritten.
  enum class Store : std::uint8_t {
    kOneByte,           // the byte as it is
    kTwoBytes,          // big-endian, reversed in place
    kFourBytes,         // big-endian, reversed in place
    kEightBytes,        // big-endian, reversed in place
    kLittleTwoBytes,    // little-endian, left as it lies
    kLittleFourBytes,   // little-endian, left as it lies
    kLittleEightBytes,  // little-endian, left as it lies
    kZeroReversed,      // a double 0; a big-endian field of 2, 4 or 8 bytes reversed
    kZero,              // a double 0; a little-endian field left as it lies
  };

  bool checksum = false;       // tests the byte at `offset`; takes no room
  std::size_t offset = 0;      // from the frame's first byte
  std::size_t size = 0;        // value steps: bytes
  Store store = Store::kZero;  // value steps
  std::size_t sumIndex = 0;    // checksum steps: index into checksumOffsets
};

// The immutable layout of one binary instrument's frames, built once per
// conversion from a table that prepareBinaryLayout has prepared; the decoder
// and every sink read only this. Each value column's type follows the
// record's valueTypeCode; the text sink's formatter of each type gives exactly
// what C's "%hd ", "%hu ", "%d ", "%u ", "%hhd ", "%hhu ", "%lld ", "%llu " or
// "%f " gives for the type, or "0.0" where its typeCode is 0.
struct BinaryLayout {
  std::string header;             // the instrument record's ident
  std::uint64_t frameLength = 0;  // the sum of all sizes
  // One step per record after the instrument record, split by kind, each in
  // record order. Testing every checksum before any field is reversed gives
  // what the record order gives: a field in front of a checksum byte ends
  // before it, and only a later field can cover it.
  std::vector<BinaryStep> checksumSteps;
  std::vector<BinaryStep> valueSteps;
  std::vector<std::size_t> checksumOffsets;  // distinct offsets, first use first
  bool hasChecksum = false;
  // The value steps' columns, in order, then the verdicts when there are
  // checksum steps.
  Description description;
};

// The layout of `table`, which prepareBinaryLayout has prepared and found a
// frame length of `frameLength` (> 0) for.
BinaryLayout makeBinaryLayout(const FieldTable& table, std::int32_t frameLength);

}  // namespace plenvik
