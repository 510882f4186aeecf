// A netCDF-4 file written a block of rows at a time through the netCDF-C
// library: one unlimited dimension `frame`, one variable along it per column,
// CF attributes. It knows nothing of conversions; the netCDF sink puts a
// conversion's columns into it, at the temporary path of a ReplacementFile.
//
// Order of use: the constructor creates the file in define mode; then
// defineVariable() and the put...() attributes; endDefinitions(); then
// writeRows() for each variable as its blocks come; close(). Attributes may
// still be put after endDefinitions() (the counts of a conversion are known
// only at its end): the file goes back to define mode for them, and the
// next writeRows() or close() leaves it again.
//
// Errors: nothing throws. After the first failure every operation does
// nothing and returns false, so a writer may look only at close()'s answer;
// the caller names the file in its own words ("Writing '...' failed."), as
// for every other output, and the libraries print nothing.
//
// Memory is bounded whatever the number of rows: each variable's chunk cache
// holds one chunk (at most kChunkBytes), and nothing is kept per row.
//
// The netCDF-C library is not thread safe: all files of a process are to be
// used from one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sinks/hdf5_straight_chunks.h"
#include "sinks/netcdf_description.h"

namespace plenvik {

// Bytes of one value of `type`.
std::size_t sizeOfNetcdfType(NetcdfType type);

class NetcdfFile {
 public:
  // The one dimension, along which every variable lies.
  static constexpr const char* kFrameDimension = "frame";
  // A full chunk of any variable holds this many bytes of its values.
  static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
  // A chunk is never fewer rows than this, whatever the hint.
  static constexpr std::uint64_t kMinimumChunkRows = 256;

  // Creates the netCDF-4 file at `path`, replacing any file there (netCDF-C
  // truncates it: a caller that writes beside its path settles it, as
  // OutputFile::settleTruncation says), in define mode with the dimension
  // `frame`; on failure every later call is refused. `rowsHint`: the most
  // rows the caller expects, 0 when it cannot tell; see chunkRows(). (A writer that creates the
  // file only once its first block of rows is full, or the conversion ended, knows a short output's
  // rows exactly.)
  // With `straightChunks`, whole chunks that writeRows() is given go to the
  // file straight from the caller's values (Hdf5StraightChunks); without,
  // all through netCDF-C, which copies them into HDF5's chunk cache first.
  // The file holds the same either way.
  explicit NetcdfFile(const std::string& path, std::uint64_t rowsHint = 0,
                      bool straightChunks = true);
  // Closes the file when close() was not called; its answer is then lost.
  ~NetcdfFile();
  NetcdfFile(NetcdfFile&& other) noexcept;
  NetcdfFile& operator=(NetcdfFile&&) = delete;
  NetcdfFile(const NetcdfFile&) = delete;
  NetcdfFile& operator=(const NetcdfFile&) = delete;

  // Defines a variable along `frame` (before endDefinitions()) with its
  // attributes; returns its index for writeRows(), nothing on failure (a
  // name taken or not valid in netCDF, a fill value or flags its type cannot
  // hold, flags on a type other than kByte).
  std::optional<std::size_t> defineVariable(const NetcdfVariableDefinition& definition);

  // Rows per chunk of `variable`. A whole column is read fastest in few,
  // large chunks, and readers' default chunk caches (HDF5's: 1 MiB) hold
  // one such chunk whole, so a chunk is kChunkBytes of values: 128 Ki rows
  // of 8-byte values up to 1 Mi rows of bytes. Uncompressed, though, every
  // chunk takes its full size on disk, also the last, partly filled one:
  // with a rowsHint, a chunk is only the hint rounded up to a power of two,
  // at least kMinimumChunkRows. Powers of two throughout, so that blocks
  // of 2^k rows never straddle chunks. No compression: deflate, even at its
  // fastest, writes several times slower than a conversion gives values.
  std::uint64_t chunkRows(std::size_t variable) const;

  // Global attributes: a text, or 64-bit integers.
  // Texts are UTF-8: one of ASCII alone is a char attribute, as classic
  // netCDF knows it; any other a string attribute, which HDF5 marks as UTF-8
  // so that readers (h5py, h5netcdf, xarray) decode it as such.
  bool putGlobalText(std::string_view name, std::string_view text);
  bool putGlobalIntegers(std::string_view name, std::span<const std::int64_t> values);

  // Leaves define mode: the variables exist in the file from here on.
  bool endDefinitions();

  // Writes `count` values of `variable`, of its type and in the machine's
  // byte order, at rows firstRow to firstRow + count - 1; `frame` grows to
  // the highest row written of any variable. Rows are meant to come in
  // order, block after block (each variable's cache holds only the chunk
  // being filled); every variable is to be written to the same length, as
  // rows left unwritten hold no defined value.
  bool writeRows(std::size_t variable, std::uint64_t firstRow, std::uint64_t count,
                 const void* values);

  // Writes what is left and closes the file; true when the file is whole:
  // nothing failed before nor while closing. Only the first call closes.
  bool close();

 private:
  struct Variable {
    int id;
    NetcdfType type;
    std::uint64_t chunkRows;
    std::string name;
    // One value of the fill value, as the file holds it; empty without one.
    std::vector<unsigned char> fill;
    // The variable's dataset, opened at its first write.
    std::optional<Hdf5StraightChunks> straight;
  };

  // Marks the file failed; returns false.
  bool fail();
  bool usable();
  bool enterDefineMode();
  bool leaveDefineMode();
  bool knownVariable(std::size_t variable);
  bool closeStraightChunks();
  bool writeShortChunk(Variable& target, std::uint64_t firstRow, std::uint64_t count,
                       const unsigned char* values);
  bool putAttribute(int variableId, std::string_view name, int type, std::size_t count,
                    const void* values);

  std::string path_;  // as netCDF-C was given it
  bool straightChunks_;
  int id_ = -1;
  int frameDimension_ = -1;
  bool defining_ = false;
  std::uint64_t rowsHint_;
  std::vector<Variable> variables_;
  bool failed_ = false;
};

// `path` as netCDF-C is to take it: always a local file, never a URL (the
// library fetches "scheme://..." over the network). A relative path gets
// "./" before it and runs of '/' become one, which names the same file.
std::string localNetcdfPath(std::string_view path);

}  // namespace plenvik
