// Blocks of rows written to a file on a thread of their own while the caller
// fills the next one, so that a typed output's writes (the file library's
// work and the system's copy into the page cache) overlap the conversion
// instead of following it. The file's library (HDF5, matio, netCDF-C) is
// called from one thread at a time: the writer's while blocks are handed
// over, the caller's only after wait(). append() and handOver(false) may be
// called on any thread, one call at a time, each ordered after the one
// before; wait(), handOver(true) and the destructor on the thread that
// created the writer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "plenvik/description.h"
#include "plenvik/row_block.h"

namespace plenvik {

class BlockWriter {
 public:
  // Writes a block's rows (at least one) to the file; false when the file
  // failed, and then no later block is written. `last`: no block follows.
  using Write = std::function<bool(const RowBlock& block, bool last)>;
  // Run first on the writer's thread, and before a block is written on any
  // other thread: what the file's library keeps per thread (HDF5's error
  // printing) set as the caller set it for its own.
  using PrepareThread = std::function<void()>;

  // Two blocks of `capacity` rows of `description`'s columns; no thread runs
  // until the first block is handed over that is not the last.
  BlockWriter(const Description& description, std::size_t capacity, Write write,
              PrepareThread prepareThread);
  // Waits for the block being written and ends the thread.
  ~BlockWriter();
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Copies every row of `rows` (of the same columns) into the blocks to
  // fill, handing each over when full.
  void append(const RowBlock& rows);

  // Hands the block being filled, if it holds rows, to the writer, and
  // leaves an empty one to fill, the other block once it is written. The
  // last block is written on this thread, after every earlier one. Where no
  // thread can be started, every block is written here. Rethrows here what
  // a write on the writer's thread threw (std::bad_alloc, say); the blocks
  // after it are dropped.
  void handOver(bool last);
  // Waits until every block handed over is written; false when a write
  // failed. Rethrows what a write threw. The file's library is the caller's
  // again until the next handOver.
  bool wait();
  // Whether a write failed; the blocks handed over after it are dropped.
  bool failed() const;

 private:
  void run();
  void writeHere(bool last);
  void rethrow();

  Write write_;
  PrepareThread prepareThread_;
  std::thread::id creator_;  // prepared by the caller
  RowBlock first_;
  RowBlock second_;
  RowBlock* filling_ = &first_;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  RowBlock* toWrite_ = nullptr;  // handed over, not yet written
  bool failed_ = false;
  bool stopping_ = false;
  std::exception_ptr thrown_;
  std::optional<std::thread> thread_;
  bool noThread_ = false;  // one could not be started: all is written here
};

}  // namespace plenvik
