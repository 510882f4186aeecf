/*
 * Turns the text fields of a binary frame's field table into sizes, byte orders and type codes,
 * and those into the offsets and store steps of a layout. prepareBinaryLayout has to run first: it
 * parses and checks the records in place and returns the frame length, or 0 once it has reported
 * an error. makeBinaryLayout then relies on the size, byte order and value type code left in the
 * records. It walks them after the first, whose ident is the header, and keeps value steps and
 * checksum steps in separate lists.
 */
#include "plenvik/binary_layout.h"

#include <algorithm>
#include <limits>

#include "values/char_class.h"

namespace plenvik {

namespace {

struct TypeRow {
  char encodingType;
  std::int32_t size;
  TypeCode typeCode;
};

constexpr TypeRow kTypeRows[] = {
    {'S', 2, kSigned16}, {'U', 2, kUnsigned16}, {'S', 4, kSigned32}, {'U', 4, kUnsigned32},
    {'F', 4, kFloat32},  {'D', 8, kFloat64},    {'S', 1, kSigned8},  {'U', 1, kUnsigned8},
    {'S', 8, kSigned64}, {'U', 8, kUnsigned64},
};

// Matches the second character of the encoding together with the size, so "LU" with size 2 finds
// kUnsigned16, while 'F' with size 8 finds nothing. The null result also covers an encoding too
// short to have a second character.
const TypeRow* typeRowOf(std::string_view encoding, std::int32_t size) {
  if (encoding.size() < 2) return nullptr;
  for (const TypeRow& row : kTypeRows) {
    if (encoding[1] == row.encodingType && size == row.size) return &row;
  }
  return nullptr;
}

// Whether the column text prints the type: a big-endian integer of 1 or 8
// bytes has always printed as "0.0 ", and still does.
bool printedInText(TypeCode typeCode, bool littleEndian) {
  // The range test depends on the order of the TypeCode values: the codes of 1 and 8 byte integers
  // must stay outside kSigned16 to kFloat64.
  return littleEndian || (typeCode >= kSigned16 && typeCode <= kFloat64);
}

}  // namespace

TypeCode valueTypeOf(std::string_view encoding, std::int32_t size) {
  const TypeRow* const row = typeRowOf(encoding, size);
  return row != nullptr ? row->typeCode : kNotDecoded;
}

std::int32_t readSizeToken(std::string_view token) {
  bool negative = false;
  std::size_t at = skipSpaceAndSign(token, negative);
  std::int64_t magnitude = 0;
  // One more than the largest int32, so that "-2147483648" keeps its magnitude while "2147483648"
  // is clamped to 2147483647 below. Holding the magnitude here at every digit keeps the next
  // multiplication by 10 far inside 64 bits, however long the token is.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; at < token.size() && token[at] >= '0' && token[at] <= '9'; ++at) {
    magnitude = std::min(kLimit, magnitude * 10 + (token[at] - '0'));
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Stops at the first record it rejects, with the records before it already filled in. A table
// without records, or with sizes that are all zero, gives 0 as well.
std::int32_t prepareBinaryLayout(FieldTable& table, Reporter& reporter) {
  std::int64_t frameLength = 0;
  for (std::int32_t index = 0; index < table.count; ++index) {
    FieldDef& record = table.records[index];
    const std::string_view name = textOf(record.name);
    if (record.sizeText[0] == 'V') {
      reportError(reporter, "Error: Variable field size in binary frame.\n");
      return 0;
    }
    record.size = readSizeToken(textOf(record.sizeText));
    // A negative size would move the decoder backwards, outside its frame.
    if (record.size < 0) {
      reportError(reporter, "Error: Negative field size in binary frame %s.\n", record.name.data());
      return 0;
    }
    // A checksum record's size counts here, although makeBinaryLayout does not advance past it:
    // sizes 2, 4 and a checksum of 1 give a length of 7 with the checksum at offset 6. The sum is
    // 64 bits wide and checked after each record, so it cannot wrap and the final cast loses
    // nothing.
    frameLength += record.size;
    if (frameLength > std::numeric_limits<std::int32_t>::max()) {
      reportError(reporter, "Error: Binary frame too long at field %s.\n", record.name.data());
      return 0;
    }
    record.littleEndian = record.encoding[0] == 'L';
    if (record.encoding[0] != 'B' && !record.littleEndian && name != "INSTRUMENT") {
      reportError(reporter, "Error: Ascii field in binary frame %s.\n", record.name.data());
      return 0;
    }
    // Both codes are reset first, so a type without a row leaves no earlier value behind. They
    // differ for a big-endian one-byte integer: its valueTypeCode is set, but its typeCode stays
    // kNotDecoded.
    record.typeCode = kNotDecoded;
    record.valueTypeCode = kNotDecoded;
    if (const TypeRow* const row = typeRowOf(textOf(record.encoding), record.size)) {
      record.valueTypeCode = row->typeCode;
      if (printedInText(row->typeCode, record.littleEndian)) {
        record.typeCode = row->typeCode;
      }
    }
  }
  return static_cast<std::int32_t>(frameLength);
}

bool isChecksumRecord(const FieldDef& record) {
  return textOf(record.name) == "CHECK" && textOf(record.ident) == "SUM";
}

namespace {

// The class of a field's values, and whether it is decoded at all.
struct FieldClass {
  ValueClass valueClass;
  bool decoded;
};

FieldClass fieldClassOf(std::int32_t typeCode) {
  switch (typeCode) {
    case kSigned16:
      return {ValueClass::kInt16, true};
    case kUnsigned16:
      return {ValueClass::kUInt16, true};
    case kSigned32:
      return {ValueClass::kInt32, true};
    case kUnsigned32:
      return {ValueClass::kUInt32, true};
    case kFloat32:
      return {ValueClass::kSingle, true};
    case kFloat64:
      return {ValueClass::kDouble, true};
    case kSigned8:
      return {ValueClass::kInt8, true};
    case kUnsigned8:
      return {ValueClass::kUInt8, true};
    case kSigned64:
      return {ValueClass::kInt64, true};
    case kUnsigned64:
      return {ValueClass::kUInt64, true};
    default:
      return {ValueClass::kDouble, false};
  }
}

BinaryStep::Store storeOf(const FieldClass& fieldClass, bool littleEndian) {
  using Store = BinaryStep::Store;
  // Must come before the switch: an undecoded field carries kDouble as its class, and would
  // otherwise get an eight-byte store whatever its real size.
  if (!fieldClass.decoded) return littleEndian ? Store::kZero : Store::kZeroReversed;
  switch (valueSize(fieldClass.valueClass)) {
    case 1:
      return Store::kOneByte;
    case 2:
      return littleEndian ? Store::kLittleTwoBytes : Store::kTwoBytes;
    case 4:
      return littleEndian ? Store::kLittleFourBytes : Store::kFourBytes;
    default:
      return littleEndian ? Store::kLittleEightBytes : Store::kEightBytes;
  }
}

}  // namespace

// The table needs at least one record, since the first is read unconditionally.
BinaryLayout makeBinaryLayout(const FieldTable& table, std::int32_t frameLength) {
  BinaryLayout layout;
  layout.header = std::string(textOf(table.records[0].ident));
  layout.frameLength = static_cast<std::uint64_t>(frameLength);
  layout.description.instrument = InstrumentKind::kBinary;
  layout.description.header = layout.header;
  std::size_t position = static_cast<std::size_t>(table.records[0].size);
  // A column or a step for each record, and the two columns finishColumns
  // adds: one allocation each, rather than one for each doubling.
  const auto records = static_cast<std::size_t>(table.count);
  // The first record makes no column, so ten records give at most nine here and two more from
  // finishColumns: eleven.
  layout.description.columns.reserve(records + 1);
  layout.valueSteps.reserve(records);
  for (std::int32_t index = 1; index < table.count; ++index) {
    const FieldDef& record = table.records[index];
    BinaryStep step;
    step.offset = position;
    if (isChecksumRecord(record)) {
      // The checksum byte is the one at the current position: the record takes
      // no room, whatever its size says.
      step.checksum = true;
      const auto known =
          std::find(layout.checksumOffsets.begin(), layout.checksumOffsets.end(), position);
      // For a new position, known is the end, and the difference is the index that the push_back
      // is about to fill. It is taken before that call, which may invalidate known. Checksum
      // records with no bytes between them share one entry.
      step.sumIndex = static_cast<std::size_t>(known - layout.checksumOffsets.begin());
      if (known == layout.checksumOffsets.end()) layout.checksumOffsets.push_back(position);
      layout.hasChecksum = true;
    } else {
      const FieldClass fieldClass = fieldClassOf(record.valueTypeCode);
      step.size = static_cast<std::size_t>(record.size);
      step.store = storeOf(fieldClass, record.littleEndian);
      position += step.size;
      ColumnDescription column;
      column.recordName = std::string(textOf(record.name));
      column.unit = std::string(textOf(record.ident));
      column.valueClass = fieldClass.valueClass;
      column.decoded = fieldClass.decoded;
      column.zeroText = record.typeCode == kNotDecoded;
      // Grows in step with valueSteps, so during this loop a column and its step have the same
      // index.
      layout.description.columns.push_back(std::move(column));
    }
    (step.checksum ? layout.checksumSteps : layout.valueSteps).push_back(step);
  }
  finishColumns(layout.description, layout.hasChecksum);
  return layout;
}

}  // namespace plenvik
