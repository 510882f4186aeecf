// A whole conversion through convertOpenFiles, in memory: the definition and
// the raw log are read from memory streams and the column text goes to one,
// so a run costs no file system work. The input is a definition and a raw log
// joined by kSeparator (without one, it is all definition and the log is
// empty). Checked: the status, that definition and log are left as they were,
// and that the output has the shape the instrument promises: one line per
// converted frame, each line ended by CR LF, with exactly one value per column
// of the columns the conversion announced, and one checksum message per
// mismatch counted. Half the inputs convert delimited frames through rows.
// Half the inputs are converted on the calling thread alone (the plain
// scans, whatever the machine's cores); the binary logs of half of those
// that are larger than a small piece are scanned again in pieces, by two to
// four threads (of a crew kept for the whole run, at most a dozen pieces)
// or, for a quarter of them, in turn on this thread (the smallest pieces),
// and must give the column text, messages and counts of that conversion. The streams, copies and
// threads live as long as the process, so that an input costs its conversion and its checks, not
// their setting up.
#include <stdio.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "binary/binary_converter.h"
#include "binary/binary_pieces.h"
#include "fuzz_support.h"
#include "plenvik/binary_layout.h"
#include "plenvik/conversion_options.h"
#include "plenvik/conversion_stats.h"
#include "plenvik/convert_raw_file.h"
#include "plenvik/description.h"
#include "plenvik/file_handle.h"
#include "scan/worker_crew.h"
#include "scan/worker_threads.h"
#include "sinks/text_column_sink.h"

namespace {

using plenvik::fuzz::fail;

constexpr std::string_view kSeparator = "\n--raw--\n";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kMostPiecesForThreads = 12;

// Calls check(line) for each line of the output, without its CR LF, and
// returns their number. No value text holds CR LF (it ends a delimited
// frame; binary values are numbers), so the first CR LF after a line's start
// is its end.
template <typename Check>
std::size_t forEachLine(std::string_view output, Check check) {
  std::size_t lines = 0;
  while (!output.empty()) {
    const std::size_t end = output.find(kLineEnd);
    if (end == std::string_view::npos) fail("the output does not end with CR LF");
    check(output.substr(0, end));
    ++lines;
    output.remove_prefix(end + kLineEnd.size());
  }
  return lines;
}

// The blanks in `line`. Searched with the C library's search: a loop over
// every byte here would call the fuzzer's comparison hooks once a byte.
std::size_t blanksIn(std::string_view line) {
  std::size_t blanks = 0;
  for (std::size_t at = line.find(' '); at != std::string_view::npos; at = line.find(' ', at + 1)) {
    ++blanks;
  }
  return blanks;
}

void checkDelimitedOutput(std::string_view output, std::size_t columns,
                          const plenvik::ConversionStats& stats) {
  const std::size_t blanksPerLine = columns > 0 ? columns - 1 : 0;
  const std::size_t lines = forEachLine(output, [&](std::string_view line) {
    if (columns == 0 && !line.empty()) fail("delimited: values for a table without fields");
    if (blanksIn(line) != blanksPerLine) fail("delimited: a line with the wrong number of values");
    if (line.find('\t') != std::string_view::npos || line.find('\0') != std::string_view::npos) {
      fail("delimited: a tab or a zero byte reached the output");
    }
  });
  if (lines != stats.framesConverted) fail("delimited: lines and frames differ");
}

void checkBinaryOutput(std::string_view output, std::size_t columns,
                       const plenvik::ConversionStats& stats) {
  const std::size_t lines = forEachLine(output, [&](std::string_view line) {
    if (blanksIn(line) != columns || (columns > 0 && line.back() != ' ')) {
      fail("binary: a line with the wrong number of values");
    }
  });
  if (lines != stats.framesConverted) fail("binary: lines and frames differ");
}

// Hands every row, or every delimited frame's line, on to the column text,
// and checks that each row carries one value per announced column. Without
// `offerLines`, delimited frames come as rows too, and the text writes them
// as it writes binary rows: a blank after every value.
class CheckingSink final : public plenvik::FrameSink {
 public:
  CheckingSink(std::FILE* stream, bool offerLines) : text_(stream), offerLines_(offerLines) {}

  void begin(const plenvik::Description& description) override {
    if (columns_) fail("begin called twice");
    columns_ = description.fieldCount();
    allColumns_ = description.columns.size();
    text_.begin(description);
  }
  void rows(const plenvik::RowBlock& block) override {
    if (!columns_ || block.columnCount() != allColumns_) fail("rows and columns differ");
    if (block.rows() == 0) fail("an empty block of rows");
    text_.rows(block);
  }
  plenvik::LineOutput* lineOutput() override { return offerLines_ ? text_.lineOutput() : nullptr; }
  bool failed() const override { return text_.failed(); }
  bool finish(const plenvik::Description& description, bool complete) override {
    return text_.finish(description, complete);
  }
  std::uint64_t bytesWritten() const override { return text_.bytesWritten(); }

  std::optional<std::size_t> columns() const { return columns_; }

 private:
  plenvik::TextColumnSink text_;
  bool offerLines_;
  std::optional<std::size_t> columns_;
  std::size_t allColumns_ = 0;
};

class CountingReporter final : public plenvik::Reporter {
 public:
  void error(std::string_view) override { ++errors; }
  void checksumMismatch(std::string_view) override { ++checksumMessages; }
  std::uint64_t errors = 0;
  std::uint64_t checksumMessages = 0;
};

// Streams over memory, opened once for the whole run and set anew for each
// input: an fmemopen and an open_memstream for each input cost their
// allocations, their buffers and their closing, under the sanitizers more
// than converting a few hundred bytes. They behave as those do: no file
// behind them, reads of the bytes set, writes gathered in memory.
class MemoryReader {
 public:
  MemoryReader() {
    const cookie_io_functions_t functions{&MemoryReader::read, nullptr, &MemoryReader::seek,
                                          nullptr};
    stream_ = plenvik::FileHandle(fopencookie(this, "rb", functions));
    if (!stream_) fail("fopencookie failed");
  }
  MemoryReader(const MemoryReader&) = delete;
  MemoryReader& operator=(const MemoryReader&) = delete;

  // The stream, reading `bytes` from their start; they must outlive the
  // reading.
  std::FILE* over(std::string_view bytes) {
    bytes_ = bytes;
    // Drops what the stream buffered of the bytes before, and its end.
    if (std::fseek(stream_.get(), 0, SEEK_SET) != 0) fail("cannot rewind a memory stream");
    std::clearerr(stream_.get());
    return stream_.get();
  }

 private:
  static ssize_t read(void* cookie, char* buffer, std::size_t size) {
    auto& reader = *static_cast<MemoryReader*>(cookie);
    const std::size_t length = std::min(size, reader.bytes_.size() - reader.position_);
    std::memcpy(buffer, reader.bytes_.data() + reader.position_, length);
    reader.position_ += length;
    return static_cast<ssize_t>(length);
  }
  static int seek(void* cookie, off64_t* offset, int whence) {
    auto& reader = *static_cast<MemoryReader*>(cookie);
    if (whence != SEEK_SET || *offset != 0) return -1;
    reader.position_ = 0;
    return 0;
  }

  plenvik::FileHandle stream_;
  std::string_view bytes_;
  std::size_t position_ = 0;
};

class MemoryWriter {
 public:
  MemoryWriter() {
    const cookie_io_functions_t functions{nullptr, &MemoryWriter::write, nullptr, nullptr};
    stream_ = plenvik::FileHandle(fopencookie(this, "wb", functions));
    if (!stream_) fail("fopencookie failed");
  }
  MemoryWriter(const MemoryWriter&) = delete;
  MemoryWriter& operator=(const MemoryWriter&) = delete;

  // The stream, with nothing written yet.
  std::FILE* fresh() {
    if (std::fflush(stream_.get()) != 0) fail("cannot flush a memory stream");
    std::clearerr(stream_.get());
    bytes_.clear();
    return stream_.get();
  }
  // All written since fresh(); valid until the next fresh().
  std::string_view written() {
    if (std::fflush(stream_.get()) != 0) fail("cannot flush a memory stream");
    return bytes_;
  }

 private:
  static ssize_t write(void* cookie, const char* buffer, std::size_t size) {
    static_cast<MemoryWriter*>(cookie)->bytes_.append(buffer, size);
    return static_cast<ssize_t>(size);
  }

  plenvik::FileHandle stream_;
  std::string bytes_;
};

// The column text, checksum messages and counts of a binary scan of `raw`;
// the text is valid until the next scan.
struct BinaryScan {
  std::string_view text;
  std::uint64_t messages = 0;
  plenvik::ConversionStats stats;
};

BinaryScan scanBinary(const plenvik::BinaryLayout& layout, std::string_view raw,
                      const plenvik::BinaryScanTuning& tuning) {
  static MemoryReader input;
  static MemoryWriter output;
  std::FILE* const stream = input.over(raw);
  BinaryScan scan;
  CountingReporter reporter;
  {
    plenvik::TextColumnSink sink(output.fresh());
    sink.begin(layout.description);
    plenvik::convertBinaryFramesTuned(layout, stream, sink, reporter, {}, tuning, scan.stats);
    sink.finish(layout.description, true);
  }
  scan.text = output.written();
  scan.messages = reporter.checksumMessages;
  return scan;
}

// Pieces of the log, scanned side by side, give what the one scan gave:
// `plain`, the column text, checksum messages and counts of the conversion
// on the calling thread alone.
void checkBinaryPieces(plenvik::FieldTable& table, std::string_view raw, const BinaryScan& plain) {
  plenvik::SilentReporter silent;
  const std::int32_t frameLength = plenvik::prepareBinaryLayout(table, silent);
  if (frameLength <= 0) return;
  const plenvik::BinaryLayout layout = plenvik::makeBinaryLayout(table, frameLength);
  std::size_t piece = 4;
  while (!plenvik::binaryPiecesFit(layout, piece) && piece < raw.size()) piece *= 2;
  if (!plenvik::binaryPiecesFit(layout, piece) || raw.size() <= piece) return;
  // Threads kept for the whole run: starting and ending them for each input
  // under the sanitizers costs many times the scans of its few bytes. A
  // quarter of the logs get a crew without threads, as where the system
  // refuses them: the pieces are then scanned in turn on this thread, by the
  // same speculative scans and the same putting right.
  static plenvik::WorkerCrew crew(plenvik::kMaxWorkerThreads);
  static plenvik::WorkerCrew noThreads(0);
  plenvik::BinaryScanTuning pieces;
  const bool threads = raw.size() % 4 != 0;
  pieces.crew = threads ? &crew : &noThreads;
  pieces.workers = 2 + static_cast<unsigned>(raw.size() % 3);
  // A piece handed to a thread and back costs wake-ups that, under the
  // sanitizers, take longer than scanning a small piece: a log scanned by
  // threads is cut into at most about a dozen pieces, still more than the
  // jobs the threads share (so jobs go round and pieces wait for their
  // turn). A log scanned on this thread keeps the smallest pieces that fit,
  // with the most piece ends and the longest frames beside a piece.
  if (threads) piece = std::max(piece, raw.size() / kMostPiecesForThreads);
  pieces.pieceSize = piece + raw.size() % 7;
  pieces.outputBudget = 1 + raw.size() % 500;
  const BinaryScan actual = scanBinary(layout, raw, pieces);
  if (actual.text != plain.text) fail("binary pieces: the column text differs");
  if (actual.messages != plain.messages) fail("binary pieces: the messages differ");
  if (actual.stats.framesConverted != plain.stats.framesConverted ||
      actual.stats.checksumMismatches != plain.stats.checksumMismatches ||
      actual.stats.headersTooCloseToEnd != plain.stats.headersTooCloseToEnd ||
      actual.stats.bytesRead != plain.stats.bytesRead) {
    fail("binary pieces: the counts differ");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find(kSeparator);
  const std::string_view definitionBytes = input.substr(0, split);
  const std::string_view rawBytes = split == std::string_view::npos
                                        ? std::string_view()
                                        : input.substr(split + kSeparator.size());

  // Copies that the conversion reads, to show that it leaves them as they
  // were; kept for the run, so that their memory is reused.
  static std::string definitionCopy;
  static std::string rawCopy;
  definitionCopy.assign(definitionBytes);
  rawCopy.assign(rawBytes);
  static MemoryReader definitionInput;
  static MemoryReader rawInput;
  static MemoryWriter output;
  std::FILE* const definition = definitionInput.over(definitionCopy);
  std::FILE* const raw = rawInput.over(rawCopy);
  std::FILE* const outputStream = output.fresh();

  plenvik::ConversionStats stats;
  CountingReporter reporter;
  std::optional<std::size_t> columns;
  int status = 0;
  // Half the inputs take delimited frames as rows of numbers.
  const bool offerLines = size % 2 == 0;
  // Half the inputs are converted on the calling thread alone, by the plain
  // scans, whatever the machine's cores, with lines or with rows; the binary
  // ones among those of rows are scanned again in pieces and must give what
  // this conversion gave.
  const bool alone = size % 4 >= 2;
  plenvik::ConversionOptions options;
  options.threads = alone ? 1 : 0;
  // Large: one per process keeps each run cheap.
  static plenvik::FieldTable table;
  {
    CheckingSink sink(outputStream, offerLines);
    const plenvik::ConversionFiles files{definition, "instrument.def", raw,   "log.raw",
                                         nullptr,    "columns.txt",    &table};
    status = plenvik::convertOpenFiles(files, sink, options, reporter, stats);
    columns = sink.columns();
  }
  const std::string_view columnText = output.written();

  if (definitionCopy != definitionBytes) fail("the definition changed");
  if (rawCopy != rawBytes) fail("the raw log changed");
  if (reporter.checksumMessages != stats.checksumMismatches) {
    fail("checksum messages and mismatches differ");
  }

  switch (stats.instrument) {
    case plenvik::InstrumentKind::kDelimited:
      if (status != 0 || !columns) fail("delimited: the conversion failed");
      if (offerLines) {
        checkDelimitedOutput(columnText, *columns, stats);
      } else {
        checkBinaryOutput(columnText, *columns, stats);
      }
      break;
    case plenvik::InstrumentKind::kBinary:
      if (status != 0 && status != 1) fail("binary: status neither 0 nor 1");
      if (status == 1 && (!columnText.empty() || columns))
        fail("binary: output from a rejected layout");
      if (status == 0) {
        checkBinaryOutput(columnText, columns.value_or(0), stats);
        // Threads cost each run far more than a scan of its few bytes: a
        // quarter of the inputs keeps the run rate.
        if (size % 4 == 3) {
          checkBinaryPieces(table, rawBytes,
                            BinaryScan{columnText, reporter.checksumMessages, stats});
        }
      }
      break;
    case plenvik::InstrumentKind::kUnknown:
      if (status != 1 || reporter.errors == 0) fail("an unknown instrument was not refused");
      if (!columnText.empty() || columns) fail("output for an unknown instrument");
      break;
  }
  return 0;
}
