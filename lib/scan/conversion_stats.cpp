/*
 * Describes counters of ConversionStats in one table that ties each row's names to a scope, a
 * summed flag and a pointer to the member. mergeCounts walks the table to add one part's counts to
 * a total, countFields hands out a view of it, and tellsOf judges from a row's scope whether the
 * row applies to an instrument.
 */
#include "plenvik/conversion_stats.h"

namespace plenvik {

namespace {

using S = ConversionStats;
constexpr CountScope kEvery = CountScope::kEveryLog;
constexpr CountScope kScanned = CountScope::kScannedLogs;
constexpr CountScope kDelimited = CountScope::kDelimitedLogs;
constexpr CountScope kBinary = CountScope::kBinaryLogs;

// The summary's label names the limit.
static_assert(kMaxFrameLength == std::uint64_t{4} << 20);

constexpr CountField kCountFields[] = {
    {"frames_converted", "frames converted:", kScanned, true, &S::framesConverted},
    {"headers_without_terminator", "header without terminator:", kDelimited, true,
     &S::headersWithoutTerminator},
    {"frames_with_blank_or_tab", "frames with a blank or tab:", kDelimited, true,
     &S::framesWithBlankOrTab},
    {"frames_with_line_break", "frames with a CR or LF inside:", kDelimited, true,
     &S::framesWithLineBreak},
    {"frames_with_wrong_field_count", "frames with wrong field count:", kDelimited, true,
     &S::framesWithWrongFieldCount},
    {"fields_expected", "", kDelimited, false, &S::fieldsExpected},
    {"frames_too_long", "frames longer than 4 MiB:", kScanned, true, &S::framesTooLong},
    {"headers_too_close_to_end", "headers too close to the end:", kBinary, true,
     &S::headersTooCloseToEnd},
    {"checksum_mismatches", "checksum mismatches:", kBinary, true, &S::checksumMismatches},
    // A part's bytes are counted by whoever reads the whole log.
    {"bytes_read", "bytes read:", kEvery, false, &S::bytesRead},
    {"", "bytes written:", kEvery, false, &S::bytesWritten},
};

}  // namespace

std::string_view instrumentName(InstrumentKind kind) {
  switch (kind) {
    case InstrumentKind::kBinary:
      return "binary";
    case InstrumentKind::kDelimited:
      return "delimited";
    case InstrumentKind::kUnknown:
      // Shares the final return with values outside the enumerators.
      break;
  }
  return "unknown";
}

std::span<const CountField> countFields() { return kCountFields; }

// An unknown instrument gets only the kEveryLog rows; a binary one also gets the kScannedLogs and
// kBinaryLogs rows.
bool CountField::tellsOf(InstrumentKind instrument) const {
  switch (scope) {
    case CountScope::kEveryLog:
      return true;
    case CountScope::kScannedLogs:
      return instrument != InstrumentKind::kUnknown;
    case CountScope::kDelimitedLogs:
      return instrument == InstrumentKind::kDelimited;
    case CountScope::kBinaryLogs:
      return instrument == InstrumentKind::kBinary;
  }
  return false;
}

void mergeCounts(ConversionStats& total, const ConversionStats& part) {
  for (const CountField& field : kCountFields) {
    // A row that is not summed leaves the total's own value untouched.
    if (field.summed) total.*field.value += part.*field.value;
  }
  // Tallies add up per field count, and one new to the total starts from zero: {7: 2} merged with
  // {7: 1, 9: 4} gives {7: 3, 9: 4}.
  for (const auto& [fields, frames] : part.wrongFieldCountsSeen) {
    total.wrongFieldCountsSeen[fields] += frames;
  }
}

}  // namespace plenvik
