#include "delimited/delimited_pieces.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "delimited/delimited_lines.h"
#include "delimited/delimited_piece_reader.h"
#include "delimited/delimited_rows.h"
#include "plenvik/platform.h"
#include "scan/byte_block.h"

namespace plenvik {

namespace {

// A piece's rows go into blocks that start small and double up to this
// size: a short log, as most of a fuzzer's, costs a few KiB, a long one few
// blocks.
constexpr std::size_t kFirstRowBytes = std::size_t{4} << 10;
constexpr std::size_t kMostRowBytes = std::size_t{1} << 20;

// Pieces being read, scanned or waiting for their turn to be written, per
// worker: a worker that has handed over one piece goes on with the next
// while the first waits for its write.
constexpr unsigned kJobsPerWorker = 2;

// One piece: its bytes, then its lines or rows, and its counts. A job is
// used again for later pieces, so that its blocks are not given back to the
// system and faulted in again for every piece.
struct PieceJob {
  std::uint64_t index = 0;  // the piece's place in the log
  ByteBlock bytes;
  LogPositions positions;  // where the bytes lie in the log
  ByteBlock lines;
  std::vector<RowBlock> rows;   // the piece's rows, in order
  std::vector<RowBlock> spare;  // empty blocks to fill again
  std::size_t nextRowBytes = kFirstRowBytes;
  ConversionStats stats;
  bool outOfMemory = false;

  RowBlock emptyRowBlock(const Description& description) {
    if (spare.empty()) {
      const std::size_t bytes = nextRowBytes;
      nextRowBytes = std::min(kMostRowBytes, nextRowBytes * 2);
      return RowBlock(description, RowBlock::rowsFor(description, bytes, 1));
    }
    RowBlock block = std::move(spare.back());
    spare.pop_back();
    block.clear();
    return block;
  }
  void clear() {
    lines.shrinkTo(0);
    // The largest blocks are taken again first.
    for (auto block = rows.rbegin(); block != rows.rend(); ++block) {
      spare.push_back(std::move(*block));
    }
    rows.clear();
    stats = ConversionStats();
    outOfMemory = false;
  }
};

// A piece's lines into its block: the room for each line is asked of the
// block itself, inline, not through LineOutput.
class PieceLineWriter final : public DelimitedFrameReceiver {
 public:
  explicit PieceLineWriter(ByteBlock& lines) : lines_(lines) {}

  void delimitedFrame(std::span<const DelimitedField> fields, std::uint64_t) override {
    lines_.grew(writeDelimitedLine(fields, lines_.reserveMore(longestDelimitedLine(fields))));
  }
  void delimitedText(const DelimitedFrameText& frame, std::uint64_t) override {
    lines_.grew(writeDelimitedLine(frame, lines_.reserveMore(longestDelimitedLine(frame))));
  }
  bool failed() const override { return false; }

 private:
  ByteBlock& lines_;
};

// Where a piece's frames go: lines when the sink takes them, else rows of
// `description`.
struct PieceOutput {
  const Description& description;
  bool lines;
};

void scanPiece(PieceJob& job, const DelimitedFrameFormat& format, DelimitedScanMethod method,
               const PieceOutput& output) noexcept {
  try {
    // No frame crosses the piece's end, so the piece's end is the log's end
    // for the scan.
    if (output.lines) {
      // Lines are about as long as the piece; made once per job, as its bytes.
      job.lines.reserveMore(job.bytes.size() + job.bytes.size() / 2);
      PieceLineWriter lines(job.lines);
      DelimitedScanner scanner(format, method, lines, job.stats);
      scanner.scan(job.bytes.view(), 0, true);
      return;
    }
    RowBlock current = job.emptyRowBlock(output.description);
    const auto keepFull = [&](RowBlock& full) {
      job.rows.push_back(std::move(full));
      full = job.emptyRowBlock(output.description);
    };
    DelimitedRowWriter rows(current, keepFull, nullptr, job.positions);
    DelimitedScanner scanner(format, method, rows, job.stats);
    scanner.scan(job.bytes.view(), 0, true);
    job.rows.push_back(std::move(current));
  } catch (...) {
    // Only memory can run out here; nothing may leave a thread.
    job.outOfMemory = true;
  }
}

// Hands the piece's output to the sink.
void writePiece(const PieceJob& job, FrameSink& sink, LineOutput* lines) {
  if (lines != nullptr) {
    lines->write(job.lines.view());
    return;
  }
  for (const RowBlock& block : job.rows) {
    if (sink.failed()) return;
    if (block.rows() > 0) sink.rows(block);
  }
}

// Pieces of one log converted side by side. Reads happen one at a time, in
// the log's order, and so do writes; scans run side by side. Scanned pieces
// wait for their turn in `scanned_`, and whoever writes takes every piece
// whose turn has come. Lines, and the rows of a sink that takes them from any
// thread, are written by any worker, whichever finds the next piece's turn
// come and no one writing; other rows by the calling thread alone, as the
// workers hand them over: the libraries behind those sinks (an interpreter)
// keep state per thread or allow one thread only.
class PieceConversion {
 public:
  PieceConversion(PieceReader& reader, const DelimitedFrameFormat& format,
                  DelimitedScanMethod method, const PieceOutput& output, FrameSink& sink,
                  LineOutput* lines, ConversionStats& stats)
      : reader_(reader),
        format_(format),
        method_(method),
        output_(output),
        sink_(sink),
        lines_(lines),
        // A calling thread that writes is woken for every piece in turn and
        // takes a core from a worker each time, only to wait again.
        workersWrite_(lines != nullptr || sink.rowsFromAnyThread()),
        stats_(stats) {}

  // Converts the log from `first`, a piece read already, with up to
  // `workers` threads, this one among them. Throws std::bad_alloc, after
  // every thread has ended, when memory ran out.
  void run(std::unique_ptr<PieceJob> first, unsigned workers) {
    // Every allocation comes before the first thread starts: once one runs,
    // nothing here may throw past its join.
    const bool callerWrites = !workersWrite_;
    jobs_.push_back(std::move(first));
    for (unsigned job = 1; job < workers * kJobsPerWorker; ++job) {
      jobs_.push_back(std::make_unique<PieceJob>());
    }
    for (std::size_t job = 1; job < jobs_.size(); ++job) free_.push_back(jobs_[job].get());
    free_.reserve(jobs_.size());
    scanned_.assign(jobs_.size(), nullptr);
    std::vector<std::thread> helpers;
    helpers.reserve(workers);
    // A calling thread that writes rows leaves the scans to the helpers, the
    // first piece to the first of them.
    PieceJob* const held = jobs_.front().get();
    const unsigned helperCount = callerWrites ? workers : workers - 1;
    for (unsigned helper = 0; helper < helperCount; ++helper) {
      PieceJob* const job = callerWrites && helper == 0 ? held : nullptr;
      try {
        helpers.emplace_back([this, job] { work(job); });
      } catch (const std::system_error&) {
        // Where a thread cannot be started, the others do its share.
        break;
      }
    }
    if (!callerWrites) {
      // The helpers may have been queued on this thread's core.
      if (!helpers.empty()) moveToAnotherCore();
      work(held);
    } else if (helpers.empty()) {
      convertAlone(*held);
    } else {
      writeRows();
    }
    for (std::thread& helper : helpers) helper.join();
    if (outOfMemory_) throw std::bad_alloc();
  }

 private:
  // Works pieces until there are no more, starting with `held` when given.
  void work(PieceJob* held) noexcept {
    // Only the first job comes read: a job taken later may be that same job
    // again, free for the next piece.
    for (PieceJob* job = held; job != nullptr || (job = takeFreeJob()) != nullptr; job = nullptr) {
      if (job != held && !readInto(*job)) return;
      held = nullptr;
      scanPiece(*job, format_, method_, output_);
      handOver(*job);
    }
  }

  // One piece after another on this thread alone.
  void convertAlone(PieceJob& job) {
    do {
      scanPiece(job, format_, method_, output_);
      bool ranOutOfMemory = false;
      const bool written = write(job, ranOutOfMemory);
      const std::lock_guard lock(lock_);
      if (!written) stopAfterWrite(ranOutOfMemory);
      ++piecesWritten_;
      job.clear();
    } while (!stopping_ && readInto(job));
  }

  // A job to read the next piece into; null when reading is over or the
  // conversion is stopping.
  PieceJob* takeFreeJob() {
    std::unique_lock lock(lock_);
    jobFreed_.wait(lock, [&] { return stopping_ || readingDone_ || !free_.empty(); });
    if (stopping_ || readingDone_) return nullptr;
    PieceJob* const job = free_.back();
    free_.pop_back();
    return job;
  }

  // Reads the next piece into `job`; false, giving the job back, when there
  // is none or the conversion is stopping.
  bool readInto(PieceJob& job) {
    const std::lock_guard reading(readLock_);
    bool read = false;
    bool ranOutOfMemory = false;
    if (!stoppingNow()) {
      try {
        read = reader_.next(job.bytes);
        job.positions = reader_.positions();
        job.stats = reader_.passedOver();
      } catch (const std::bad_alloc&) {
        ranOutOfMemory = true;
      }
    }
    {
      const std::lock_guard lock(lock_);
      if (ranOutOfMemory) outOfMemory_ = stopping_ = true;
      if (read) {
        job.index = piecesRead_++;
      } else {
        readingDone_ = true;
        free_.push_back(&job);
      }
    }
    // A piece read concerns no one waiting (the writer waits for its turn,
    // the workers for a job); the end of reading concerns them all.
    if (!read || ranOutOfMemory) notifyEveryone();
    return read;
  }

  // The scanned piece whose turn to be written has come, under the lock; null
  // while it is not scanned yet.
  PieceJob* nextToWrite() const {
    PieceJob* const job = scanned_[piecesWritten_ % scanned_.size()];
    return job != nullptr && job->index == piecesWritten_ ? job : nullptr;
  }

  bool stoppingNow() {
    const std::lock_guard lock(lock_);
    return stopping_;
  }

  // Puts a scanned piece in line for its write, and writes the lines whose
  // turn has come when no one else is writing them.
  void handOver(PieceJob& job) {
    std::unique_lock lock(lock_);
    scanned_[job.index % scanned_.size()] = &job;
    if (!workersWrite_) {
      // The calling thread is woken for the piece in turn only: woken for
      // every piece, it takes a core from a worker each time only to wait
      // again, and on two cores its many short runs keep the other worker
      // queued behind the first while a core idles.
      const bool inTurn = nextToWrite() == &job;
      lock.unlock();
      if (inTurn) turnCame_.notify_one();
      return;
    }
    if (writing_) return;  // the writer takes it when its turn comes
    writing_ = true;
    writeInTurn(lock);
    writing_ = false;
    lock.unlock();
    jobFreed_.notify_all();
  }

  // The calling thread's part when it writes the rows: each piece in turn,
  // until none is left or the conversion is stopping.
  void writeRows() {
    std::unique_lock lock(lock_);
    for (;;) {
      turnCame_.wait(lock, [&] {
        return stopping_ || nextToWrite() != nullptr ||
               (readingDone_ && piecesWritten_ == piecesRead_);
      });
      if (!writeInTurn(lock)) return;
    }
  }

  // Writes, under `lock`, every piece whose turn has come; the writes
  // themselves go without the lock, so that the workers go on reading and
  // handing over pieces meanwhile: no one else writes. False once the
  // conversion is stopping, or no piece is left.
  bool writeInTurn(std::unique_lock<std::mutex>& lock) {
    for (PieceJob* next = nextToWrite(); next != nullptr && !stopping_; next = nextToWrite()) {
      PieceJob& job = *next;
      scanned_[job.index % scanned_.size()] = nullptr;
      lock.unlock();
      bool ranOutOfMemory = false;
      const bool written = write(job, ranOutOfMemory);
      job.clear();
      lock.lock();
      const bool stopped = !written;
      if (stopped) stopAfterWrite(ranOutOfMemory);
      ++piecesWritten_;
      free_.push_back(&job);
      if (stopped) {
        notifyEveryone();
      } else {
        jobFreed_.notify_one();
      }
    }
    return !stopping_ && !(readingDone_ && piecesWritten_ == piecesRead_);
  }

  // Writes one piece's output and counts; false when the write failed or
  // memory ran out, and then `ranOutOfMemory` tells which.
  bool write(const PieceJob& job, bool& ranOutOfMemory) {
    ranOutOfMemory = job.outOfMemory;
    if (job.outOfMemory) return false;
    try {
      writePiece(job, sink_, lines_);
      mergeCounts(stats_, job.stats);
      return !sink_.failed();
    } catch (const std::bad_alloc&) {
      ranOutOfMemory = true;
      return false;
    }
  }

  // After stopping_ or readingDone_ changed: every waiter has to look.
  void notifyEveryone() {
    jobFreed_.notify_all();
    turnCame_.notify_all();
  }

  // Stops the conversion after a failed write, under the lock.
  void stopAfterWrite(bool ranOutOfMemory) {
    stopping_ = true;
    outOfMemory_ = outOfMemory_ || ranOutOfMemory;
  }

  PieceReader& reader_;
  const DelimitedFrameFormat& format_;
  DelimitedScanMethod method_;
  const PieceOutput& output_;
  FrameSink& sink_;
  LineOutput* lines_;
  bool workersWrite_;  // else the calling thread writes
  ConversionStats& stats_;
  std::vector<std::unique_ptr<PieceJob>> jobs_;

  std::mutex readLock_;               // one read at a time
  std::mutex lock_;                   // everything below
  std::condition_variable jobFreed_;  // workers wait for a job to read into
  std::condition_variable turnCame_;  // the calling thread waits for the piece in turn
  std::vector<PieceJob*> free_;       // jobs to read a piece into
  // By their place in the log, modulo their number: no more pieces than jobs
  // are read and not yet written.
  std::vector<PieceJob*> scanned_;
  std::uint64_t piecesRead_ = 1;  // the first is read already
  std::uint64_t piecesWritten_ = 0;
  bool readingDone_ = false;  // no piece follows those read
  bool writing_ = false;      // a worker writes
  bool stopping_ = false;     // a write failed or memory ran out: no more pieces
  bool outOfMemory_ = false;
};

}  // namespace

bool piecesScanApart(const DelimitedFrameFormat& format) {
  const std::string_view terminator = format.terminator;
  if (format.header.find_first_of(terminator) != std::string_view::npos) return false;
  for (std::size_t length = 1; length < terminator.size(); ++length) {
    if (terminator.substr(0, length) == terminator.substr(terminator.size() - length)) return false;
  }
  return true;
}

ScanOutcome convertDelimitedInPieces(const DelimitedFrameFormat& format,
                                     const Description& description, std::FILE* rawFile,
                                     FrameSink& sink, LineOutput* lines, DelimitedScanMethod method,
                                     unsigned workerCount, std::size_t pieceSize,
                                     const ReadCallbacks& reads, ConversionStats& stats) {
  const PieceOutput output{description, lines != nullptr};
  PieceReader reader(rawFile, format, std::max<std::size_t>(pieceSize, 1), method.kernel, reads);
  auto first = std::make_unique<PieceJob>();
  const bool any = reader.next(first->bytes);
  first->positions = reader.positions();
  first->stats = reader.passedOver();
  if (!any || reader.ended()) {
    // Nothing to share out.
    if (any) {
      scanPiece(*first, format, method, output);
      if (first->outOfMemory) throw std::bad_alloc();
      writePiece(*first, sink, lines);
      mergeCounts(stats, first->stats);
    }
  } else {
    PieceConversion(reader, format, method, output, sink, lines, stats)
        .run(std::move(first), workerCount);
  }
  stats.bytesRead = reader.bytesRead();
  if (sink.failed()) return ScanOutcome::kWriteFailed;
  return reader.failed() ? ScanOutcome::kReadFailed : ScanOutcome::kScanned;
}

}  // namespace plenvik
