/*
 * Saves a field table by printing its records as tab-separated lines into a stream, which is
 * either a temporary file that later takes the target's name or the target itself. The stream is
 * opened first, then filled, closed and, for a temporary file, committed. One success flag runs
 * through these steps, and a false flag ends in a report to the caller's reporter.
 */
#include "definition/field_table_file.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "plenvik/file_handle.h"
#include "plenvik/replacement_file.h"
#include "plenvik/reporter.h"

namespace plenvik {

namespace {

bool writeRecords(std::FILE* file, const FieldTable& table) {
  for (std::int32_t index = 0; index < table.count; ++index) {
    const FieldDef& record = table.records[index];
    if (std::fprintf(file, "%s\t%s\t%s\t%s\t%s\t%s\t%s\n", record.name.data(), record.ident.data(),
                     record.aux1.data(), record.sizeText.data(), record.encoding.data(),
                     record.aux2.data(), record.kind.data()) < 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool writeFieldTable(const char* tablePath, const FieldTable& table, Reporter& reporter) {
  std::optional<ReplacementFile> replacement;
  const auto open = [&]() -> std::FILE* {
    if (!ReplacementFile::canReplace(tablePath)) return std::fopen(tablePath, "w");
    if (std::optional<ReplacementFile> made = ReplacementFile::create(tablePath)) {
      replacement.emplace(std::move(*made));
    }
    // A replacement that could not be created gives null here, so it ends in the same report as a
    // failed fopen.
    return replacement ? std::fopen(replacement->temporaryPath().c_str(), "w") : nullptr;
  };
  FileHandle file(open());
  if (!file) {
    reportError(reporter, "%s: Error: Cannot open '%s' for writing.\n", programName, tablePath);
    return false;
  }
  bool written = writeRecords(file.get(), table);
  // Closing flushes what is still buffered, so a full disk may show up only here. close() stands
  // first so that it runs even after a failed record.
  written = file.close() && written;
  // The commit follows the close, when the temporary file holds all its bytes, and is told of a
  // failure too.
  if (replacement) written = replacement->commitIfComplete(written) && written;
  if (!written) {
    reportError(reporter, "%s: Error: Writing '%s' failed.\n", programName, tablePath);
  }
  return written;
}

}  // namespace plenvik
