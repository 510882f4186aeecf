// The columns as a MAT-file of MATLAB's version 7.3 (HDF5), written through
// the matio library: one N-by-1 variable per column, loaded by MATLAB, GNU
// Octave and h5py without parsing any text.
//
// What the file holds:
//  - one variable per column of the Description, under its variable name
//    (matlabNames: invalid characters become '_', a name not starting with a
//    letter gets an 'x' prefix, a repeated name gets "_2", "_3", ...), of the
//    column's ValueClass: int16, uint16, int32, uint32, single or double, and
//    for a binary instrument with a checksum record the logical column
//    `checksum_ok`: each frame's checksum verdict;
//  - last, the struct `plenvik_info`, the description's members
//    (descriptionMembers), which describes the columns in a form
//    that MATLAB and Octave 7.3 both read (Octave reads the text of a 7.3 file
//    as character codes and skips cell arrays, so every text is a char array
//    that char(...) turns back into text, and lists are char matrices of one
//    blank-padded row per column, in table order):
//      complete (logical true), instrument ('binary' or 'delimited'),
//      header, names (the records' names), variables (the variables' names),
//      units (each record's second token), has_checksum (logical), the counts
//      of --stats (frames_converted, ..., bytes_read; doubles), and
//      wrong_field_counts (K-by-2: fields seen, frames) when K > 0.
//    Members that would be empty are left out: Octave 7.3 misreads empty
//    arrays of a 7.3 file (a column of a conversion that found no frame loads
//    as [0 1] in Octave, as 0-by-1 in MATLAB).
//
// The file is written whole or not at all: it is built under a temporary
// name beside the path (ReplacementFile) and takes the path's name only when
// it is complete, so a file at the path is never a cut-off one, and a file
// that another program holds open is not disturbed. A conversion that fails
// removes its temporary file and leaves whatever is at the path as it was. A
// path that holds anything other than a regular file (a device, a pipe, a
// folder) is refused at create(). The header text names plenvik
// (typed_file_marks.h), by which the overwrite guard knows the file again.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plenvik/frame_sink.h"
#include "plenvik/row_block.h"
#include "sinks/block_writer.h"
#include "sinks/hdf5_straight_chunks.h"
#include "sinks/output_file.h"

struct _mat_t;

namespace plenvik {

class MatColumnSink final : public FrameSink {
 public:
  // Starts the MAT-file that will replace whatever regular file is at `path`;
  // nothing when `path` holds something other than a regular file or the
  // file cannot be created. The sink creates each column's variable at the
  // first block, chunked by 1024 to 65536 rows (the most of those powers of
  // two that 4 MiB of rows hold; fewer, the rows, where the first block is
  // all), and the whole chunks of every block, and the last block's short
  // chunk at the end of each column, go to the file straight from it, the
  // rest through matio. Rows go to the file
  // `blockRows` at a time; 0: as many whole chunks as fit in 4 MiB, at least
  // one. Quiets matio's and HDF5's own messages in the process: the
  // conversion's reporter tells of failures.
  static std::unique_ptr<MatColumnSink> create(const char* path, std::size_t blockRows = 0);
  // The same, with chunks of `chunkRows` rows (0: as above); with `straight`
  // false matio creates the variables, chunked by at most 4096 rows, and
  // every block goes through it, which passes each chunk through HDF5's
  // chunk cache: the file holds the same values, classes and attributes
  // either way.
  static std::unique_ptr<MatColumnSink> create(const char* path, std::size_t blockRows,
                                               bool straight, std::size_t chunkRows = 0);
  ~MatColumnSink() override;

  void begin(const Description& description) override;
  // Blocks of rows go to the file on a thread of the sink's own
  // (BlockWriter), the last on the calling thread.
  void rows(const RowBlock& block) override;
  bool failed() const override;
  // rows() only copies into the writer's blocks: the file's library is
  // called on the writer's thread, or where no thread could be started on
  // the thread of the call, which BlockWriter prepares first.
  bool rowsFromAnyThread() const override { return true; }
  // Complete: writes the last rows and the description, closes the file and
  // gives it the path's name. Not complete, or when any of that fails: removes
  // the temporary file, and the path keeps what it held. A sink destroyed
  // without finish() removes its temporary file.
  bool finish(const Description& description, bool complete) override;
  // Bytes of values written to the file so far.
  std::uint64_t bytesWritten() const override { return bytesWritten_; }

 private:
  MatColumnSink(OutputFile output, _mat_t* file, std::size_t blockRows, bool straight,
                std::size_t chunkRows);
  // Writes the block's rows; `last`: no more rows follow. False when the
  // file failed.
  bool writeBlock(const RowBlock& block, bool last);
  bool createColumnVariables();
  bool appendThroughMatio(std::size_t column, const std::byte* values, std::size_t rows);
  enum class ShortChunk { kWritten, kLeftToMatio, kFailed };
  // The last `rows` rows of `column` from `firstRow`, a chunk's start, fewer
  // than a chunk's, written straight as the chunk HDF5 would have filled; left
  // to matio where they cannot be (no straight dataset, rows not at a chunk's
  // start, no memory for the chunk).
  ShortChunk writeShortChunk(std::size_t column, std::uint64_t firstRow, std::uint64_t rows,
                             const std::byte* values);
  void openStraightColumns();
  void closeStraightColumns();
  bool writeEmptyColumns();
  bool writeDescription(const Description& description);
  void close();

  OutputFile output_;
  _mat_t* file_;
  std::size_t blockRows_;
  bool straight_;
  std::size_t chunkRows_;  // of the variables the sink creates
  // Each column's dataset, created with the first block: the blocks' whole
  // chunks go there straight. Empty: all through matio.
  std::vector<Hdf5StraightChunks> straightColumns_;
  // The writing thread's: the rows of a block each column wrote straight,
  // and a last short chunk as it goes to the file.
  std::vector<std::size_t> straightRows_;
  std::vector<std::byte> shortChunk_;
  Description description_;
  // Set and read by whichever thread writes the blocks.
  std::uint64_t rowsWritten_ = 0;
  std::atomic<std::uint64_t> bytesWritten_ = 0;
  bool failed_ = false;  // the calling thread's
  std::optional<BlockWriter> writer_;
};

}  // namespace plenvik
