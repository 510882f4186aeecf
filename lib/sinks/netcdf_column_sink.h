// The columns as a CF-netCDF file (netCDF-4), written through the netCDF-C
// library: the tools of oceanography and meteorology (xarray, Panoply,
// ncdump, MATLAB's and Octave's ncread) read it as it is.
//
// What the file holds is netcdf_description.h's (netcdfVariables,
// netcdfGlobalAttributes); after the HDF5 data comes a line that names
// plenvik (typed_file_marks.h), by which the overwrite guard knows the file
// again.
//
// Values go to the file a block of rows at a time (at most about 4 MiB held),
// chunked so that a whole column reads fast. The file is written whole or not
// at all, beside its path (ReplacementFile), as the MAT-file is: a conversion
// that fails removes its temporary file and leaves the path as it was.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "plenvik/frame_sink.h"
#include "plenvik/row_block.h"
#include "sinks/block_writer.h"
#include "sinks/netcdf_file.h"
#include "sinks/output_file.h"

namespace plenvik {

class NetcdfColumnSink final : public FrameSink {
 public:
  // Starts the file that will replace whatever regular file is at `path`;
  // nothing when `path` holds something other than a regular file or the
  // temporary file cannot be created.
  static std::unique_ptr<NetcdfColumnSink> create(const char* path);
  ~NetcdfColumnSink() override;

  void begin(const Description& description) override;
  // Blocks of rows go to the file on a thread of the sink's own
  // (BlockWriter), the last on the calling thread.
  void rows(const RowBlock& block) override;
  bool failed() const override;
  // rows() only copies into the writer's blocks: the file's library is
  // called on the writer's thread, or where no thread could be started on
  // the thread of the call, which BlockWriter prepares first.
  bool rowsFromAnyThread() const override { return true; }
  // Complete: writes the last rows and the attributes, closes the file and
  // gives it the path's name. Not complete, or when any of that fails: removes
  // the temporary file, and the path keeps what it held.
  bool finish(const Description& description, bool complete) override;
  std::uint64_t bytesWritten() const override { return bytesWritten_; }

 private:
  explicit NetcdfColumnSink(OutputFile output);
  // Creates the file and its variables; rows of `chunkRows` at a time.
  bool open(std::uint64_t chunkRows);
  // Writes the block's rows; `last`: no more rows follow. False when the
  // file failed.
  bool writeBlock(const RowBlock& block, bool last);

  OutputFile output_;
  std::optional<NetcdfFile> file_;
  Description description_;
  std::optional<BlockWriter> writer_;
  std::vector<std::size_t> variables_;
  bool failed_ = false;  // the calling thread's
  // Set and read by whichever thread writes the blocks.
  std::uint64_t rowsWritten_ = 0;
  std::atomic<std::uint64_t> bytesWritten_ = 0;
};

}  // namespace plenvik
