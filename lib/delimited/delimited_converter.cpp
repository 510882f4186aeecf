/*
 * Converts a raw log of delimited frames into the output of a sink. The field table first yields a
 * description of the columns and a frame format, and both are then passed to the conversion. That
 * either splits the log into pieces for several threads or scans it on the calling thread, where a
 * window feeds a scanner and the scanner feeds a writer of lines or rows. The format holds views,
 * so the table and the terminator must outlive the conversion.
 */
#include "delimited/delimited_converter.h"

#include "delimited/delimited_lines.h"
#include "delimited/delimited_pieces.h"
#include "delimited/delimited_rows.h"
#include "delimited/delimited_scanner.h"
#include "scan/raw_log_window.h"
#include "scan/worker_threads.h"

namespace plenvik {

namespace {

// Rows of a sink without column text go to it in blocks of about this size.
constexpr std::size_t kRowBlockBytes = std::size_t{1} << 20;
// Eight doublings lead from here exactly to kRowBlockBytes, 4 KiB to 1 MiB, as both are powers of
// two.
constexpr std::size_t kFirstRowBlockBytes = std::size_t{4} << 10;

// The scan on this thread, through a window that slides over the log, into
// `frames`.
ScanOutcome scanThroughWindow(const DelimitedFrameFormat& format, std::FILE* rawFile,
                              DelimitedFrameReceiver& frames, const FrameSink& sink,
                              DelimitedScanMethod method, const ReadCallbacks& reads,
                              ConversionStats& stats) {
  RawLogWindow window(rawFile, reads.onBytesRead, reads.stopRequested);
  DelimitedScanner scanner(format, method, frames, stats);
  // The condition is tested only after a scan, so the bytes of the last load are still scanned,
  // with !more telling the scanner that the log ends there. A sink that has already failed skips
  // the loop.
  for (bool more = !sink.failed(); more;) {
    more = window.loadMore(scanner.keepFrom());
    // Must come before the scan: otherwise bytes cut off by a failed read could pass for the end
    // of the log.
    if (window.failed()) break;
    const auto step = scanner.scan(window.from(window.start()), window.start(), !more);
    if (step != DelimitedScanner::Step::kNeedMore) break;
  }
  stats.bytesRead = window.bytesRead();
  // When both sides have failed, the write failure is the one reported.
  if (sink.failed()) return ScanOutcome::kWriteFailed;
  return window.failed() ? ScanOutcome::kReadFailed : ScanOutcome::kScanned;
}

// The same, as lines of the sink's column text or as rows.
ScanOutcome scanOnThisThread(const DelimitedFrameFormat& format, const Description& description,
                             std::FILE* rawFile, FrameSink& sink, LineOutput* lines,
                             DelimitedScanMethod method, const ReadCallbacks& reads,
                             ConversionStats& stats) {
  if (lines != nullptr) {
    DelimitedLineWriter writer(*lines, &sink);
    return scanThroughWindow(format, rawFile, writer, sink, method, reads, stats);
  }
  // The block starts small and doubles up to kRowBlockBytes, so that a short
  // log costs little memory.
  std::size_t blockBytes = kFirstRowBlockBytes;
  RowBlock block(description, RowBlock::rowsFor(description, blockBytes, 1));
  // Clearing matters once the block has reached full size, because the same block is then filled
  // again. Until then a block of twice the size is assigned into the same object, so the writer's
  // reference to it stays good.
  const auto handOn = [&](RowBlock& full) {
    sink.rows(full);
    full.clear();
    if (blockBytes < kRowBlockBytes && !sink.failed()) {
      blockBytes *= 2;
      full = RowBlock(description, RowBlock::rowsFor(description, blockBytes, 1));
    }
  };
  DelimitedRowWriter writer(block, handOn, &sink);
  const ScanOutcome outcome =
      scanThroughWindow(format, rawFile, writer, sink, method, reads, stats);
  // The last block is seldom full, so handOn has not passed it on. This runs after a failed read
  // too, and the rows found before the failure still reach the sink.
  if (block.rows() > 0 && !sink.failed()) sink.rows(block);
  // Asked again because the call just above may be the one that failed, after the outcome was
  // settled.
  return sink.failed() ? ScanOutcome::kWriteFailed : outcome;
}

}  // namespace

Description delimitedDescription(const FieldTable& table) {
  Description description;
  description.instrument = InstrumentKind::kDelimited;
  description.header = std::string(textOf(table.records[0].ident));
  // A column for each record and the one finishColumns adds: one allocation.
  description.columns.reserve(static_cast<std::size_t>(table.count));
  // Record 0 describes the instrument and gives no column, so a count of 4 makes three columns
  // here.
  for (std::int32_t index = 1; index < table.count; ++index) {
    const FieldDef& record = table.records[index];
    ColumnDescription column;
    column.recordName = std::string(textOf(record.name));
    // The ident serves as the unit here, while in record 0 the same member holds the frame header.
    column.unit = std::string(textOf(record.ident));
    column.valueClass = ValueClass::kDouble;
    description.columns.push_back(std::move(column));
  }
  finishColumns(description, false);
  return description;
}

DelimitedFrameFormat delimitedFrameFormat(const FieldTable& table, char delimiter,
                                          std::string_view terminator, LineEnd lineEnd) {
  const bool lineFeedEnds = lineEnd == LineEnd::kLf;
  // The "\n" literal lives as long as the program, so its view cannot dangle. The subtraction
  // relies on a count of at least 1: a count of 0 would turn -1 into the largest size_t.
  return {textOf(table.records[0].ident), lineFeedEnds ? std::string_view("\n") : terminator,
          delimiter, static_cast<std::size_t>(table.count - 1), lineFeedEnds};
}

ScanOutcome convertDelimitedFramesTuned(const DelimitedFrameFormat& format,
                                        const Description& description, std::FILE* rawFile,
                                        FrameSink& sink, const ReadCallbacks& reads,
                                        const DelimitedScanTuning& tuning, ConversionStats& stats) {
  stats.fieldsExpected = format.expectedFields;
  if (format.header.empty()) {
    // An empty header is found nowhere: nothing needs reading.
    stats.bytesRead = 0;
    return sink.failed() ? ScanOutcome::kWriteFailed : ScanOutcome::kScanned;
  }
  LineOutput* const lines = sink.lineOutput();
  const unsigned workers = workerThreadsFor(tuning.workers);
  const DelimitedScanMethod method{tuning.kernel, tuning.path};
  // A sink that has already failed goes to the single-thread path, which reports kWriteFailed
  // without loading any of the log.
  if (workers > 1 && piecesScanApart(format) && !sink.failed()) {
    return convertDelimitedInPieces(format, description, rawFile, sink, lines, method, workers,
                                    tuning.pieceSize, reads, stats);
  }
  return scanOnThisThread(format, description, rawFile, sink, lines, method, reads, stats);
}

ScanOutcome convertDelimitedFrames(const DelimitedFrameFormat& format,
                                   const Description& description, std::FILE* rawFile,
                                   FrameSink& sink, const ReadCallbacks& reads, unsigned threads,
                                   ConversionStats& stats) {
  DelimitedScanTuning tuning;
  // A count of 0 is passed on as it is, and workerThreadsFor turns it into a number of threads.
  tuning.workers = threads;
  return convertDelimitedFramesTuned(format, description, rawFile, sink, reads, tuning, stats);
}

}  // namespace plenvik
