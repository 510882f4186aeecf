// What a converter found while it scanned a raw log, counted as it goes, and
// the one table of those counts that merging, the --stats summary and the
// description of the typed outputs all read.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string_view>

namespace plenvik {

enum class InstrumentKind { kUnknown, kDelimited, kBinary };

// The longest frame a conversion takes, in bytes: far beyond any instrument's
// frame (1023 fields of a few dozen bytes, or a binary frame of that many
// values), and small enough that the frames held at once, one per worker with
// its output, stay well inside the memory a conversion may take. A delimited
// frame from its header to its terminator, or a binary frame as the layout
// gives its length, that is longer gives no row and is counted in
// framesTooLong.
inline constexpr std::uint64_t kMaxFrameLength = std::uint64_t{4} << 20;

// "binary", "delimited" or "unknown".
std::string_view instrumentName(InstrumentKind kind);

struct ConversionStats {
  InstrumentKind instrument = InstrumentKind::kUnknown;
  std::uint64_t framesConverted = 0;
  // Delimited text: header occurrences that gave no line, by reason.
  std::uint64_t headersWithoutTerminator = 0;
  std::uint64_t framesWithBlankOrTab = 0;
  // A CR or LF inside the frame's text, other than its terminator: the frame
  // would break its line in two.
  std::uint64_t framesWithLineBreak = 0;
  std::uint64_t framesWithWrongFieldCount = 0;
  // The fields each such frame really held, all delimiters counted -> frames.
  std::map<std::int64_t, std::uint64_t> wrongFieldCountsSeen;
  std::uint64_t fieldsExpected = 0;
  // Either kind: frames longer than kMaxFrameLength, passed over so that no
  // log, however it is made, makes a conversion hold more than about that.
  std::uint64_t framesTooLong = 0;
  // Binary: header occurrences with fewer bytes than a frame from their first
  // byte to the log's end, and frames whose checksum byte did not match.
  std::uint64_t headersTooCloseToEnd = 0;
  std::uint64_t checksumMismatches = 0;

  std::uint64_t bytesRead = 0;
  std::uint64_t bytesWritten = 0;
};

// Which logs a count is told of.
enum class CountScope : std::uint8_t {
  kEveryLog,       // whatever its instrument
  kScannedLogs,    // of either known instrument
  kDelimitedLogs,  // of a delimited instrument
  kBinaryLogs,     // of a binary instrument
};

// One count of ConversionStats as the outputs name it.
struct CountField {
  std::string_view member;  // in the description; empty: not described
  std::string_view label;   // in the --stats summary; empty: not summarised
  CountScope scope;
  bool summed;  // scans of parts of one log add it up
  std::uint64_t ConversionStats::*value;

  // Whether the count is told of a log of `instrument`.
  bool tellsOf(InstrumentKind instrument) const;
};

// Every count, in the order the description and the summary give them.
std::span<const CountField> countFields();

// Adds the counts that `part`, a scan of a part of the log, found to `total`.
void mergeCounts(ConversionStats& total, const ConversionStats& part);

// How a converter's scan ended.
enum class ScanOutcome {
  kScanned,      // the whole log was scanned
  kReadFailed,   // the log could not be read whole
  kWriteFailed,  // the output could not be written
};

}  // namespace plenvik
