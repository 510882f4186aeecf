// The columns of a conversion kept in memory, for a caller that hands them on
// whole (the MEX function plenvik_read) instead of writing a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plenvik/column_block.h"
#include "plenvik/frame_sink.h"

namespace plenvik {

// Collects the rows in ColumnBlocks of a fixed number of rows, so that the
// values take little more memory than themselves, whatever their number, and
// no buffer is ever copied to grow. Never fails by itself; running out of
// memory throws std::bad_alloc, which convertOpenFiles reports.
class ColumnStore final : public FrameSink {
 public:
  // `chunkRows`: rows per block; 0: as many as fit in about 8 MiB.
  explicit ColumnStore(std::size_t chunkRows = 0) : chunkRows_(chunkRows) {}

  void begin(const ColumnSet& columns) override;
  void binaryFrame(std::span<const FieldValue> values, bool checksumsHeld) override;
  void delimitedFrame(std::span<const DelimitedField> fields) override;
  bool failed() const override { return false; }
  // Keeps `stats`; always succeeds.
  bool finish(const ConversionStats& stats, bool complete) override;
  std::uint64_t bytesWritten() const override { return bytesKept_; }

  // The columns that begin() was given (none before).
  const ColumnSet& columns() const { return columns_; }
  const ConversionStats& stats() const { return stats_; }
  std::uint64_t rows() const { return rows_; }

  // Copies the rows() values of `column` to `out`, which has room for them
  // (rows() * valueSize(valueClassOf(type)) bytes).
  void copyColumn(std::size_t column, void* out) const;
  // Copies the rows() checksum verdicts (1: held) to `out`; the instrument has
  // a checksum.
  void copyVerdicts(std::uint8_t* out) const;

 private:
  ColumnBlock& blockWithRoom();

  std::size_t chunkRows_;
  ColumnSet columns_;
  std::vector<ColumnBlock> blocks_;
  ConversionStats stats_;
  std::uint64_t rows_ = 0;
  std::uint64_t bytesKept_ = 0;
  std::size_t rowBytes_ = 0;
};

}  // namespace plenvik
