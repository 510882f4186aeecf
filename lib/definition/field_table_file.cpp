#include "definition/field_table_file.h"

#include <cstdio>

#include "plenvik/file_handle.h"
#include "plenvik/reporter.h"

namespace plenvik {

bool writeFieldTable(const char* tablePath, const FieldTable& table, Reporter& reporter) {
  FileHandle file(std::fopen(tablePath, "w"));
  if (!file) {
    reportError(reporter, "%s: Error: Cannot open '%s' for writing.\n", programName, tablePath);
    return false;
  }
  bool written = true;
  for (std::int32_t index = 0; index < table.count && written; ++index) {
    const FieldDef& record = table.records[index];
    written = std::fprintf(file.get(), "%s\t%s\t%s\t%s\t%s\t%s\t%s\n", record.name.data(),
                           record.ident.data(), record.aux1.data(), record.sizeText.data(),
                           record.encoding.data(), record.aux2.data(), record.kind.data()) >= 0;
  }
  written = file.close() && written;
  if (!written) {
    reportError(reporter, "%s: Error: Writing '%s' failed.\n", programName, tablePath);
  }
  return written;
}

}  // namespace plenvik
