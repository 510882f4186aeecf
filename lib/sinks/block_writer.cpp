#include "sinks/block_writer.h"

#include <system_error>
#include <utility>

namespace plenvik {

BlockWriter::BlockWriter(const Description& description, std::size_t capacity, Write write,
                         PrepareThread prepareThread)
    : write_(std::move(write)),
      prepareThread_(std::move(prepareThread)),
      creator_(std::this_thread::get_id()),
      first_(description, capacity),
      second_(description, capacity) {}

BlockWriter::~BlockWriter() {
  if (!thread_) return;
  {
    const std::lock_guard held(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_->join();
}

void BlockWriter::run() {
  if (prepareThread_) prepareThread_();
  std::unique_lock held(lock_);
  for (;;) {
    changed_.wait(held, [&] { return stopping_ || toWrite_ != nullptr; });
    if (stopping_) return;  // what is left was given up with the writer
    RowBlock& block = *toWrite_;
    const bool skip = failed_;
    held.unlock();
    bool written = false;
    std::exception_ptr thrown;
    try {
      written = !skip && write_(block, false);
    } catch (...) {
      // Nothing may leave the thread: the caller gets it at its next call.
      thrown = std::current_exception();
    }
    block.clear();
    held.lock();
    if (!written) failed_ = true;
    if (thrown && !thrown_) thrown_ = thrown;
    toWrite_ = nullptr;
    changed_.notify_all();
  }
}

void BlockWriter::append(const RowBlock& rows) {
  for (std::size_t first = 0; first < rows.rows();) {
    // The block to fill changes at each hand-over.
    RowBlock& into = *filling_;
    first += into.append(rows, first);
    if (into.full()) handOver(false);
  }
}

void BlockWriter::handOver(bool last) {
  if (last || noThread_) {
    writeHere(last);
    return;
  }
  if (filling_->rows() == 0) return;
  if (!thread_) {
    try {
      thread_.emplace([this] { run(); });
    } catch (const std::system_error&) {
      noThread_ = true;
      writeHere(false);
      return;
    }
  }
  std::unique_lock held(lock_);
  changed_.wait(held, [&] { return toWrite_ == nullptr; });
  rethrow();
  if (failed_) {
    filling_->clear();
    return;
  }
  toWrite_ = filling_;
  // The other block: written, as toWrite_ was empty.
  filling_ = filling_ == &first_ ? &second_ : &first_;
  held.unlock();
  changed_.notify_all();
}

void BlockWriter::writeHere(bool last) {
  const bool earlierWritten = wait();
  RowBlock& block = *filling_;
  if (!earlierWritten || block.rows() == 0) {
    block.clear();
    return;
  }
  // Where no thread could be started, blocks are written on the thread that
  // hands them over, which need not be the one that created the writer.
  if (prepareThread_ && std::this_thread::get_id() != creator_) prepareThread_();
  const bool written = write_(block, last);
  block.clear();
  if (!written) {
    const std::lock_guard held(lock_);
    failed_ = true;
  }
}

bool BlockWriter::wait() {
  std::unique_lock held(lock_);
  changed_.wait(held, [&] { return toWrite_ == nullptr; });
  rethrow();
  return !failed_;
}

bool BlockWriter::failed() const {
  const std::lock_guard held(lock_);
  return failed_;
}

void BlockWriter::rethrow() {
  if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
}

}  // namespace plenvik
