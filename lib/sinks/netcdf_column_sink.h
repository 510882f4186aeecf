// The columns as a CF-netCDF file (netCDF-4), written through the netCDF-C
// library: the tools of oceanography and meteorology (xarray, Panoply,
// ncdump, MATLAB's and Octave's ncread) read it as it is.
//
// What the file holds:
//  - one unlimited dimension, `frame`;
//  - one variable per column of the Description, under its variable name (the
//    MAT-file's, never `frame`, so no column becomes the dimension's
//    coordinate), in its own type: short, ushort, int, uint, float, double;
//    each with `units` (the record's second token) and `long_name` (the
//    record's name), decoded as definitionTextAsUtf8 says; the delimited
//    columns declare `_FillValue` NaN;
//  - for a binary instrument with a checksum, the byte variable `checksum_ok`
//    with CF `flag_values` 0 1 and `flag_meanings` "mismatch match";
//  - the uint64 variable `frame_offset`: where each frame's header begins in
//    the raw log, in bytes;
//  - global attributes: Conventions "CF-1.10", title, source (instrument,
//    header, definition file), history (UTC time and plenvik's version), the
//    counts of --stats by the description's member names as 64-bit integers
//    (wrong_field_counts: K by 2 values, fields seen then frames), and last the
//    completeness mark of netcdf_mark.h;
//  - after the HDF5 data, a line that names plenvik (typed_file_marks.h), by
//    which the overwrite guard knows the file again.
//
// Values go to the file a block of rows at a time (at most about 4 MiB held),
// chunked so that a whole column reads fast. The file is written whole or not
// at all, beside its path (ReplacementFile), as the MAT-file is: a conversion
// that fails removes its temporary file and leaves the path as it was.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "plenvik/frame_sink.h"
#include "plenvik/row_block.h"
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
  void rows(const RowBlock& block) override;
  bool failed() const override { return failed_; }
  // Complete: writes the last rows and the attributes, closes the file and
  // gives it the path's name. Not complete, or when any of that fails: removes
  // the temporary file, and the path keeps what it held.
  bool finish(const Description& description, bool complete) override;
  std::uint64_t bytesWritten() const override { return bytesWritten_; }

 private:
  explicit NetcdfColumnSink(OutputFile output);
  // Creates the file and its variables; rows of `chunkRows` at a time.
  bool open(std::uint64_t chunkRows);
  void flush();

  OutputFile output_;
  std::optional<NetcdfFile> file_;
  Description description_;
  std::optional<RowBlock> block_;
  std::vector<std::size_t> variables_;
  bool failed_ = false;
  std::uint64_t rowsWritten_ = 0;
  std::uint64_t bytesWritten_ = 0;
};

}  // namespace plenvik
