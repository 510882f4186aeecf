// What a converter found while it scanned a raw log, counted as it goes.
#pragma once

#include <cstdint>
#include <map>

namespace plenvik {

enum class InstrumentKind { kUnknown, kDelimited, kBinary };

struct ConversionStats {
  InstrumentKind instrument = InstrumentKind::kUnknown;
  std::uint64_t framesConverted = 0;
  // Delimited text: header occurrences that gave no line, by reason.
  std::uint64_t headersWithoutTerminator = 0;
  std::uint64_t framesWithBlankOrTab = 0;
  std::uint64_t framesWithWrongFieldCount = 0;
  std::map<std::int64_t, std::uint64_t> wrongFieldCountsSeen;  // fields -> frames
  std::int64_t fieldsExpected = 0;
  // Binary: header occurrences with fewer bytes than a frame from their first
  // byte to the log's end, and frames whose checksum byte did not match.
  std::uint64_t headersTooCloseToEnd = 0;
  std::uint64_t checksumMismatches = 0;

  std::uint64_t bytesRead = 0;
  std::uint64_t bytesWritten = 0;
};

// How a converter's scan ended.
enum class ScanOutcome {
  kScanned,      // the whole log was scanned
  kReadFailed,   // the log could not be read whole
  kWriteFailed,  // the output could not be written
};

}  // namespace plenvik
