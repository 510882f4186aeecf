/*
 * Checks prepareBinaryLayout, valueTypeOf and readSizeToken on small tables built from definition
 * lines. Accepted tables are checked for the frame length and for what was written into their
 * records, refused ones for a result of 0 and the exact error text. The tables begin with an
 * INSTRUMENT record, whose size counts in the expected lengths. Preparing a table changes it, so
 * each test builds its own.
 */
#include "plenvik/binary_layout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace plenvik {
namespace {

using testing::CapturingReporter;
using testing::tableOf;

// For tests that look at the layout, not at its messages.
SilentReporter silent;

// The length is 6 + 2 + 4 + 1 = 13: the checksum record's size counts here like that of a field.
TEST(BinaryLayoutTest, DerivesSizesAndTypes) {
  FieldTable table = tableOf({"INSTRUMENT SYNC01 a 6 AS b NONE", "SPEED x a 2 BU b NONE",
                              "TEMP x a 4 BF b NONE", "CHECK SUM a 1 BU b NONE"});
  CapturingReporter streams;
  EXPECT_EQ(prepareBinaryLayout(table, streams), 13);
  const std::vector<std::int32_t> types{table.records[0].typeCode, table.records[1].typeCode,
                                        table.records[2].typeCode, table.records[3].typeCode};
  // The outer zeros have different causes: no type is 6 bytes long, and the checksum record's "BU"
  // of 1 byte has a type, but one that the column text does not print.
  EXPECT_EQ(types, (std::vector<std::int32_t>{0, 2, 5, 0}));
  EXPECT_EQ(streams.err(), "");
}

// One field's size and encoding as written in the table, and what preparing it must store.
struct TypeCase {
  const char* label;
  std::string sizeText;
  std::string encoding;
  std::int32_t size;
  std::int32_t typeCode;            // the column text's
  std::int32_t valueTypeCode = -1;  // the typed outputs'; -1: the typeCode
  bool littleEndian = false;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside the type; a
// failing case is then shown by its label.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.label; }

class BinaryTypeTest : public ::testing::TestWithParam<TypeCase> {};

// Puts the case's field behind a 2-byte header, which is the 2 in the expected length.
TEST_P(BinaryTypeTest, EncodingAndSizeChooseTheType) {
  const TypeCase& c = GetParam();
  FieldTable table = tableOf(
      {"INSTRUMENT AB a 2 AS b NONE", "V x a " + c.sizeText + " " + c.encoding + " b NONE"});
  EXPECT_EQ(prepareBinaryLayout(table, silent), 2 + c.size);
  EXPECT_EQ(table.records[1].size, c.size);
  EXPECT_EQ(table.records[1].typeCode, c.typeCode);
  // Cases that leave valueTypeCode at -1 expect both codes to be the same; only big-endian
  // integers of 1 or 8 bytes name another one.
  EXPECT_EQ(table.records[1].valueTypeCode, c.valueTypeCode < 0 ? c.typeCode : c.valueTypeCode);
  EXPECT_EQ(table.records[1].littleEndian, c.littleEndian);
  // The lookup by encoding and size alone must agree with what preparing stored, in both byte
  // orders.
  EXPECT_EQ(valueTypeOf(c.encoding, c.size), table.records[1].valueTypeCode);
}

// The cases cover the rows of the type table, then pairs that match none, such as "BF" of 8 bytes,
// "BX", and "B" with no second letter. Odd size texts go through the whole path too: "12abc" gives
// a field of 12 bytes without a type, and "abc" one of 0 bytes. The numbers 1 to 10 are type codes
// and 0 means not decoded, so a renumbered code fails here.
INSTANTIATE_TEST_SUITE_P(
    Cases, BinaryTypeTest,
    ::testing::Values(
        TypeCase{"Signed16", "2", "BS", 2, 1}, TypeCase{"Unsigned16", "2", "BU", 2, 2},
        TypeCase{"Signed32", "4", "BS", 4, 3}, TypeCase{"Unsigned32", "4", "BU", 4, 4},
        TypeCase{"Float", "4", "BF", 4, 5}, TypeCase{"Double", "8", "BD", 8, 6},
        TypeCase{"EightByteIntegerNotDecoded", "8", "BS", 8, 0, kSigned64},
        TypeCase{"EightByteUnsignedNotDecoded", "8", "BU", 8, 0, kUnsigned64},
        TypeCase{"OneByteSignedNotDecoded", "1", "BS", 1, 0, kSigned8},
        TypeCase{"EightByteFloatNotDecoded", "8", "BF", 8, 0},
        TypeCase{"FourByteDoubleNotDecoded", "4", "BD", 4, 0},
        TypeCase{"OneByteNotDecoded", "1", "BU", 1, 0, kUnsigned8},
        TypeCase{"UnknownEncodingNotDecoded", "2", "BX", 2, 0},
        TypeCase{"EncodingWithoutKindNotDecoded", "2", "B", 2, 0},
        TypeCase{"SizeReadUpToTheFirstNonDigit", "12abc", "BU", 12, 0},
        TypeCase{"SizeWithPlusSign", "+4", "BU", 4, 4},
        TypeCase{"SizeWithoutDigitsIsZero", "abc", "BU", 0, 0},
        TypeCase{"SizeZero", "0", "BS", 0, 0}, TypeCase{"LittleSigned8", "1", "LS", 1, 7, -1, true},
        TypeCase{"LittleUnsigned8", "1", "LU", 1, 8, -1, true},
        TypeCase{"LittleSigned16", "2", "LS", 2, 1, -1, true},
        TypeCase{"LittleUnsigned16", "2", "LU", 2, 2, -1, true},
        TypeCase{"LittleSigned32", "4", "LS", 4, 3, -1, true},
        TypeCase{"LittleUnsigned32", "4", "LU", 4, 4, -1, true},
        TypeCase{"LittleSigned64", "8", "LS", 8, 9, -1, true},
        TypeCase{"LittleUnsigned64", "8", "LU", 8, 10, -1, true},
        TypeCase{"LittleFloat", "4", "LF", 4, 5, -1, true},
        TypeCase{"LittleDouble", "8", "LD", 8, 6, -1, true},
        TypeCase{"LittleFloatOfTwoNotDecoded", "2", "LF", 2, 0, -1, true},
        TypeCase{"LittleThreeBytesNotDecoded", "3", "LU", 3, 0, -1, true},
        TypeCase{"LittleUnknownEncodingNotDecoded", "2", "LX", 2, 0, -1, true},
        TypeCase{"LittleLaterLettersNotRead", "4", "LFX", 4, 5, -1, true},
        TypeCase{"LittleWithoutKindNotDecoded", "2", "L", 2, 0, -1, true}),
    testing::CaseLabel());

// A table that must give length 0, and all the error text expected with it; an empty message
// stands for a frame of no bytes, which is turned down silently.
struct RefusalCase {
  const char* label;
  std::vector<std::string> lines;
  std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class BinaryLayoutRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// Comparing the whole error text also shows that nothing is reported after the first refusal.
TEST_P(BinaryLayoutRefusalTest, RefusesWithOneMessage) {
  FieldTable table = tableOf(GetParam().lines);
  CapturingReporter streams;
  EXPECT_EQ(prepareBinaryLayout(table, streams), 0);
  EXPECT_EQ(streams.err(), GetParam().message);
}

// Some cases fix the order of the checks. "V" with "AS" breaks two rules and must report the size,
// and of two text fields only TEMP, the first, is named. In Overflow the second size takes the sum
// to 4294967294, past the int32 limit. In SaturatedToken the size is cut to 2147483647, and the 2
// bytes of the header then push the sum over.
INSTANTIATE_TEST_SUITE_P(
    Cases, BinaryLayoutRefusalTest,
    ::testing::Values(
        RefusalCase{"Variable",
                    {"INSTRUMENT AB a 2 AS b NONE", "X x a V BU b NONE"},
                    "Error: Variable field size in binary frame.\n"},
        RefusalCase{"VariableBeforeText",
                    {"INSTRUMENT AB a 2 AS b NONE", "X x a V AS b NONE"},
                    "Error: Variable field size in binary frame.\n"},
        RefusalCase{"TextField",
                    {"INSTRUMENT AB a 2 AS b NONE", "TEMP x a 2 AS b NONE", "HUM x a 2 AS b NONE"},
                    "Error: Ascii field in binary frame TEMP.\n"},
        // Only "B" and "L" begin a binary encoding; a lower-case letter is
        // text.
        RefusalCase{"LowerCaseLittle",
                    {"INSTRUMENT AB a 2 AS b NONE", "TEMP x a 2 lS b NONE"},
                    "Error: Ascii field in binary frame TEMP.\n"},
        RefusalCase{"Negative",
                    {"INSTRUMENT AB a 2 AS b NONE", "X x a -4 BU b NONE"},
                    "Error: Negative field size in binary frame X.\n"},
        RefusalCase{"Overflow",
                    {"INSTRUMENT AB a 2147483647 AS b NONE", "X x a 2147483647 BU b NONE"},
                    "Error: Binary frame too long at field X.\n"},
        RefusalCase{"SaturatedToken",
                    {"INSTRUMENT AB a 2 AS b NONE", "X x a 99999999999 BU b NONE"},
                    "Error: Binary frame too long at field X.\n"},
        RefusalCase{"AllZero", {"INSTRUMENT AB a 0 AS b NONE", "X x a 0 BU b NONE"}, ""},
        RefusalCase{"NotNumbers", {"INSTRUMENT AB a abc AS b NONE"}, ""}),
    testing::CaseLabel());

// The text check passes over records by the name INSTRUMENT, not by their place in the table. The
// type lookup skips the first letter, so "AS" of 2 bytes is typed as "BS" would be.
TEST(BinaryLayoutTest, SecondInstrumentRecordMayBeText) {
  FieldTable table = tableOf({"INSTRUMENT AB a 2 AS b NONE", "INSTRUMENT x a 2 AS b NONE"});
  EXPECT_EQ(prepareBinaryLayout(table, silent), 4);
  EXPECT_EQ(table.records[1].typeCode, kSigned16);
}

// A header with no fields after it is a valid frame, as long as the header itself.
TEST(BinaryLayoutTest, InstrumentRecordAlone) {
  FieldTable table = tableOf({"INSTRUMENT SYNC01 a 6 AS b NONE"});
  EXPECT_EQ(prepareBinaryLayout(table, silent), 6);
}

// Reading stops at the first character that is not a digit, and a text with no leading number
// gives 0. Values out of range stop at the nearest int32 limit: 2147483648 is the first to be cut.
TEST(ReadSizeTokenTest, ReadsAsAtoiWithoutOverflow) {
  EXPECT_EQ(readSizeToken("12abc"), 12);
  EXPECT_EQ(readSizeToken(" \t-7"), -7);
  EXPECT_EQ(readSizeToken("x12"), 0);
  EXPECT_EQ(readSizeToken("2147483647"), 2147483647);
  EXPECT_EQ(readSizeToken("2147483648"), 2147483647);
  // Twenty digits would overflow even 64 bits if they were not capped while being read. The
  // expected value is written as a subtraction because 2147483648 does not fit an int.
  EXPECT_EQ(readSizeToken("-99999999999999999999"), -2147483647 - 1);
}

}  // namespace
}  // namespace plenvik
