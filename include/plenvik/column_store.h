// The columns of a conversion kept in memory, for a caller that hands them on
// whole (the MEX function plenvik_read) instead of writing a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plenvik/description.h"
#include "plenvik/frame_sink.h"
#include "plenvik/row_block.h"

namespace plenvik {

// Collects the rows in RowBlocks of a fixed number of rows, so that the
// values take little more memory than themselves, whatever their number, and
// no buffer is ever copied to grow. Never fails by itself; running out of
// memory throws std::bad_alloc, which convertOpenFiles reports.
class ColumnStore final : public FrameSink {
 public:
  // `chunkRows`: rows per block; 0: as many as fit in about 8 MiB.
  explicit ColumnStore(std::size_t chunkRows = 0) : chunkRows_(chunkRows) {}

  void begin(const Description& description) override;
  void rows(const RowBlock& block) override;
  bool failed() const override { return false; }
  // Keeps the final description; always succeeds.
  bool finish(const Description& description, bool complete) override;
  std::uint64_t bytesWritten() const override { return bytesKept_; }

  // The description that finish() was given (begin()'s before; none before
  // that).
  const Description& description() const { return description_; }
  std::uint64_t rows() const { return rows_; }

  // Copies the rows() values of `column` to `out`, which has room for them
  // (rows() * valueSize of the column's class).
  void copyColumn(std::size_t column, void* out) const;

 private:
  std::size_t chunkRows_;
  Description description_;
  std::vector<RowBlock> blocks_;
  std::uint64_t rows_ = 0;
  std::uint64_t bytesKept_ = 0;
};

}  // namespace plenvik
