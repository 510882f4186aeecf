// The definition reader and the table file writer on arbitrary bytes: the
// bytes are read as a definition file, and the table that comes out is
// checked against what the reader promises and written as a table file,
// which must hold exactly the table's seven texts per record.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "definition/field_table_file.h"
#include "fuzz_support.h"
#include "plenvik/definition_reader.h"
#include "plenvik/field_table.h"
#include "plenvik/file_handle.h"

namespace {

using plenvik::FieldDef;
using plenvik::FieldTable;
using plenvik::TokenText;
using plenvik::fuzz::fail;

bool isTerminated(const TokenText& member) {
  return plenvik::textOf(member).size() < plenvik::kTokenCapacity;
}

// What the reader guarantees of every record it accepts.
void checkRecord(const FieldDef& record) {
  const TokenText* const texts[] = {&record.name,     &record.ident, &record.aux1, &record.sizeText,
                                    &record.encoding, &record.aux2,  &record.kind};
  for (const TokenText* text : texts) {
    if (!isTerminated(*text)) fail("a token fills its member without a terminator");
    if (plenvik::textOf(*text).find('#') != std::string_view::npos) {
      fail("a token holds the comment character");
    }
  }
  for (const TokenText* text : texts) {
    if (text != &record.kind && plenvik::textOf(*text).find(' ') != std::string_view::npos) {
      fail("a token before the kind holds a blank");
    }
  }
  const std::string_view kind = plenvik::textOf(record.kind);
  if (kind != "NONE" && kind != "COUNT" && kind != "OPTIC2") fail("a record of another kind");
  const std::string_view name = plenvik::textOf(record.name);
  if (name == "RATE" || name == "DATARATE") fail("a rate line became a record");
}

std::string expectedTableFile(const FieldTable& table) {
  std::string text;
  for (std::int32_t index = 0; index < table.count; ++index) {
    const FieldDef& record = table.records[index];
    for (const TokenText* member : {&record.name, &record.ident, &record.aux1, &record.sizeText,
                                    &record.encoding, &record.aux2}) {
      text += plenvik::textOf(*member);
      text += '\t';
    }
    text += plenvik::textOf(record.kind);
    text += '\n';
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // fmemopen wants a writable buffer; one spare byte keeps it valid when empty.
  std::vector<char> bytes(data, data + size);
  bytes.push_back('\0');
  plenvik::FileHandle definition(fmemopen(bytes.data(), size, "rb"));
  if (!definition) fail("fmemopen failed");

  static FieldTable table;  // large; one per process keeps each run cheap
  table.count = -7;         // the reader must set it whatever it finds
  plenvik::SilentReporter silent;
  plenvik::readDefinitionFile(definition.get(), table, '#', silent);
  if (table.count < 0 || table.count > plenvik::kMaxFieldRecords) fail("count out of range");
  for (std::int32_t index = 0; index < table.count; ++index) checkRecord(table.records[index]);

  static const std::string tablePath = plenvik::fuzz::scratchDirectory() + "/table.txt";
  if (!plenvik::writeFieldTable(tablePath.c_str(), table, silent))
    fail("the table file was not written");
  if (plenvik::fuzz::readBytes(tablePath) != expectedTableFile(table)) {
    fail("the table file differs from the table");
  }
  return 0;
}
