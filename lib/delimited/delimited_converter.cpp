#include "delimited/delimited_converter.h"

#include <algorithm>
#include <thread>

#include "delimited/delimited_pieces.h"
#include "delimited/delimited_scanner.h"
#include "driver/raw_log_window.h"
#include "sinks/text_column_sink.h"

namespace plenvik {

namespace {

unsigned workersFor(unsigned asked) {
  if (asked == 0) asked = std::thread::hardware_concurrency();
  return std::clamp(asked, 1u, DelimitedScanTuning::kMaxWorkers);
}

// The scan on this thread, through a window that slides over the log.
ScanOutcome scanThroughWindow(const DelimitedFrameFormat& format, std::FILE* rawFile,
                              FrameSink& sink, DelimitedScanMethod method,
                              const ConversionOptions& options, ConversionStats& stats) {
  RawLogWindow window(rawFile, options.onBytesRead, options.stopRequested);
  DelimitedScanner scanner(format, method, sink, stats);
  for (bool more = !sink.failed(); more;) {
    more = window.loadMore(scanner.keepFrom());
    if (window.failed()) break;
    const auto step = scanner.scan(window.from(window.start()), window.start(), !more);
    if (step != DelimitedScanner::Step::kNeedMore) break;
  }
  stats.bytesRead = window.bytesRead();
  if (sink.failed()) return ScanOutcome::kWriteFailed;
  return window.failed() ? ScanOutcome::kReadFailed : ScanOutcome::kScanned;
}

}  // namespace

ColumnSet delimitedColumns(const FieldTable& table) {
  ColumnSet columns;
  columns.instrument = InstrumentKind::kDelimited;
  columns.header = std::string(textOf(table.records[0].ident));
  for (std::int32_t index = 1; index < table.count; ++index) {
    const FieldDef& record = table.records[index];
    columns.columns.push_back(
        {std::string(textOf(record.name)), std::string(textOf(record.ident)), ColumnType::kText});
  }
  return columns;
}

ScanOutcome convertDelimitedFramesTuned(const FieldTable& table, std::FILE* rawFile,
                                        FrameSink& sink, char delimiter,
                                        std::string_view terminator,
                                        const ConversionOptions& options,
                                        const DelimitedScanTuning& tuning, ConversionStats& stats) {
  const bool lineFeedEnds = options.lineEnd == LineEnd::kLf;
  const DelimitedFrameFormat format{textOf(table.records[0].ident),
                                    lineFeedEnds ? std::string_view("\n") : terminator, delimiter,
                                    static_cast<std::size_t>(table.count - 1), lineFeedEnds};
  stats.fieldsExpected = table.count - 1;
  if (format.header.empty()) {
    // An empty header is found nowhere: nothing needs reading.
    stats.bytesRead = 0;
    return sink.failed() ? ScanOutcome::kWriteFailed : ScanOutcome::kScanned;
  }
  // Pieces are written as column text, so only that sink takes them; any
  // other gets its frames one by one, in order, from one scan.
  const unsigned workers = workersFor(tuning.workers);
  auto* const textSink = dynamic_cast<TextColumnSink*>(&sink);
  if (workers > 1 && textSink != nullptr && piecesScanApart(format) && !sink.failed()) {
    return convertDelimitedInPieces(format, rawFile, *textSink, {tuning.kernel, tuning.path},
                                    workers, tuning.pieceSize, options, stats);
  }
  return scanThroughWindow(format, rawFile, sink, {tuning.kernel, tuning.path}, options, stats);
}

ScanOutcome convertDelimitedFrames(const FieldTable& table, std::FILE* rawFile, FrameSink& sink,
                                   char delimiter, std::string_view terminator,
                                   const ConversionOptions& options, ConversionStats& stats) {
  DelimitedScanTuning tuning;
  tuning.workers = options.threads;
  return convertDelimitedFramesTuned(table, rawFile, sink, delimiter, terminator, options, tuning,
                                     stats);
}

}  // namespace plenvik
