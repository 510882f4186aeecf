// Whole chunks of a column written to its HDF5 dataset as the caller's block
// holds them. HDF5 otherwise copies every new chunk into its chunk cache (and
// fills it first, where the dataset has a fill value) before writing it; a
// block of whole chunks needs neither. The libraries above HDF5 (matio,
// netCDF-C) hand out no dataset, so one is opened beside theirs, by the
// file's name and the dataset's: the file holds the same either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plenvik {

// The HDF5 file that this process holds open under the name `path` (as it
// was opened), found among the files HDF5 lists; -1 when there is none. The
// identifier is its opener's, not the caller's to close.
std::int64_t hdf5FileOpenedAs(const std::string& path);

// One one-column dataset, held open: the column lies along its last
// dimension (of 1 or 2; any other is 1 long).
class Hdf5StraightChunks {
 public:
  // Opens `dataset` of the file that this process holds open under the name
  // `filePath` (as it was opened); nothing is opened, and usable() is false,
  // unless its chunks can be written as memory holds `valueBytes`-byte values
  // of the dataset's own type: native byte order, no filter, chunks of one
  // row of the other dimension.
  Hdf5StraightChunks(const std::string& filePath, const std::string& dataset,
                     std::size_t valueBytes);
  ~Hdf5StraightChunks();
  Hdf5StraightChunks(Hdf5StraightChunks&& other) noexcept;
  Hdf5StraightChunks& operator=(Hdf5StraightChunks&&) = delete;
  Hdf5StraightChunks(const Hdf5StraightChunks&) = delete;
  Hdf5StraightChunks& operator=(const Hdf5StraightChunks&) = delete;

  bool usable() const { return dataset_ >= 0; }
  std::uint64_t chunkRows() const { return chunkRows_; }

  // How many of `count` rows from `firstRow` on lie in whole chunks that
  // begin at `firstRow`: 0 where firstRow is not at a chunk's start.
  std::uint64_t wholeChunkRows(std::uint64_t firstRow, std::uint64_t count) const;
  // Grows the dataset to hold rows up to firstRow + count - 1 and writes the
  // `count` rows at `values` there straight, one chunk at a time: `count` as
  // wholeChunkRows gives it. False when HDF5 refuses.
  bool write(std::uint64_t firstRow, std::uint64_t count, const void* values);
  // Grows the dataset to hold rows up to firstRow + rows - 1, fewer than a
  // chunk's from `firstRow`, a chunk's start, and writes that chunk whole
  // from `chunk` (chunkRows() values, those after the rows as the chunk is
  // to hold them: what HDF5 would have filled them with). False when HDF5
  // refuses.
  bool writeShortChunk(std::uint64_t firstRow, std::uint64_t rows, const void* chunk);
  // Closes the dataset; false when HDF5 could not (a cached chunk that
  // another write left could not be written). Only the first call closes.
  bool close();

 private:
  // Makes the dataset at least `rows` long.
  bool grow(std::uint64_t rows);

  std::int64_t dataset_ = -1;
  int rank_ = 0;
  std::uint64_t chunkRows_ = 0;
  std::size_t valueBytes_ = 0;
};

}  // namespace plenvik
