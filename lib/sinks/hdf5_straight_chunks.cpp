/*
 * Writes whole chunks of a one-column dataset with H5Dwrite_chunk, past HDF5's chunk cache and
 * type conversion. The constructor finds the file among those already open, opens the dataset in
 * it and keeps it only when type, layout, filters and chunk shape all fit; otherwise dataset_
 * stays -1 and both write methods return false. Callers ask wholeChunkRows how much of a block
 * write may take, and a shorter tail can go to writeShortChunk. Both grow the dataset before
 * writing, as a chunk must lie within its extent.
 */
#include "sinks/hdf5_straight_chunks.h"

#include <hdf5.h>

#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "sinks/hdf5_id.h"

namespace plenvik {

static_assert(std::is_same_v<hid_t, std::int64_t>, "identifiers are held as 64-bit integers");

std::int64_t hdf5FileOpenedAs(const std::string& path) {
  const ssize_t count = H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE);
  if (count <= 0) return -1;
  std::vector<hid_t> files(static_cast<std::size_t>(count));
  const ssize_t listed = H5Fget_obj_ids(H5F_OBJ_ALL, H5F_OBJ_FILE, files.size(), files.data());
  std::string name(path.size() + 1, '\0');
  for (ssize_t i = 0; i < listed; ++i) {
    // The call without a buffer gives the name's length, so a longer name that merely begins with
    // `path` is not taken for it.
    if (H5Fget_name(files[i], nullptr, 0) == static_cast<ssize_t>(path.size()) &&
        H5Fget_name(files[i], name.data(), name.size()) >= 0 &&
        std::string_view(name.data(), path.size()) == path) {
      return files[i];
    }
  }
  return -1;
}

Hdf5StraightChunks::Hdf5StraightChunks(const std::string& filePath, const std::string& dataset,
                                       std::size_t valueBytes)
    : valueBytes_(valueBytes) {
  const hid_t file = hdf5FileOpenedAs(filePath);
  if (file < 0) return;
  Hdf5Id opened(H5Dopen2(file, dataset.c_str(), H5P_DEFAULT), H5Dclose);
  if (opened.get() < 0) return;
  const Hdf5Id fileType(H5Dget_type(opened.get()), H5Tclose);
  const Hdf5Id nativeType(
      fileType.get() >= 0 ? H5Tget_native_type(fileType.get(), H5T_DIR_DEFAULT) : -1, H5Tclose);
  const Hdf5Id creation(H5Dget_create_plist(opened.get()), H5Pclose);
  const Hdf5Id space(H5Dget_space(opened.get()), H5Sclose);
  if (nativeType.get() < 0 || creation.get() < 0 || space.get() < 0) return;
  // The chunk as memory holds it only where the file's type is the values'
  // own, byte for byte, and nothing filters the chunks.
  hsize_t chunk[2] = {0, 0};
  const int rank = H5Sget_simple_extent_ndims(space.get());
  // With two dimensions chunk[0] must be 1, or a chunk would hold more than chunkRows_ values. The
  // zero check keeps later divisions by chunkRows_ defined.
  if (rank < 1 || rank > 2 || H5Tequal(fileType.get(), nativeType.get()) <= 0 ||
      H5Tget_size(fileType.get()) != valueBytes || H5Pget_layout(creation.get()) != H5D_CHUNKED ||
      H5Pget_nfilters(creation.get()) != 0 || H5Pget_chunk(creation.get(), rank, chunk) != rank ||
      chunk[rank - 1] == 0 || (rank == 2 && chunk[0] != 1)) {
    return;
  }
  rank_ = rank;
  chunkRows_ = chunk[rank - 1];
  // Released only after every check, so each earlier return closes the dataset.
  dataset_ = opened.release();
}

Hdf5StraightChunks::~Hdf5StraightChunks() { close(); }

// The source is left at -1, so its destructor closes nothing.
Hdf5StraightChunks::Hdf5StraightChunks(Hdf5StraightChunks&& other) noexcept
    : dataset_(std::exchange(other.dataset_, -1)),
      rank_(other.rank_),
      chunkRows_(other.chunkRows_),
      valueBytes_(other.valueBytes_) {}

std::uint64_t Hdf5StraightChunks::wholeChunkRows(std::uint64_t firstRow,
                                                 std::uint64_t count) const {
  if (!usable() || firstRow % chunkRows_ != 0) return 0;
  // With chunks of 1024 rows, 2500 rows from row 2048 give 2048; the other 452 are the caller's to
  // write otherwise.
  return count / chunkRows_ * chunkRows_;
}

bool Hdf5StraightChunks::writeShortChunk(std::uint64_t firstRow, std::uint64_t rows,
                                         const void* chunk) {
  // grow comes last, so refused arguments leave the extent as it was.
  if (!usable() || firstRow % chunkRows_ != 0 || rows == 0 || rows >= chunkRows_ ||
      !grow(firstRow + rows)) {
    return false;
  }
  hsize_t offset[2] = {0, 0};
  offset[rank_ - 1] = firstRow;
  // The size is the full chunk's even though the extent ends inside it: HDF5 stores unfiltered
  // chunks whole.
  return H5Dwrite_chunk(dataset_, H5P_DEFAULT, 0, offset, chunkRows_ * valueBytes_, chunk) >= 0;
}

bool Hdf5StraightChunks::grow(std::uint64_t rows) {
  hsize_t extent[2] = {1, 1};
  {
    const Hdf5Id space(H5Dget_space(dataset_), H5Sclose);
    if (space.get() < 0 || H5Sget_simple_extent_dims(space.get(), extent, nullptr) != rank_) {
      return false;
    }
  }
  // Never shorter than another write left it.
  if (extent[rank_ - 1] < rows) {
    extent[rank_ - 1] = rows;
    if (H5Dset_extent(dataset_, extent) < 0) return false;
  }
  return true;
}

bool Hdf5StraightChunks::write(std::uint64_t firstRow, std::uint64_t count, const void* values) {
  if (!usable() || !grow(firstRow + count)) return false;
  const auto* const bytes = static_cast<const unsigned char*>(values);
  const std::size_t chunkBytes = chunkRows_ * valueBytes_;
  // Each step reads a full chunk, so a `count` that is no multiple of chunkRows_ would read past
  // `values`.
  for (std::uint64_t done = 0; done < count; done += chunkRows_) {
    hsize_t offset[2] = {0, 0};
    offset[rank_ - 1] = firstRow + done;
    if (H5Dwrite_chunk(dataset_, H5P_DEFAULT, 0, offset, chunkBytes, bytes + done * valueBytes_) <
        0) {
      return false;
    }
  }
  return true;
}

bool Hdf5StraightChunks::close() {
  if (dataset_ < 0) return true;
  // The identifier is dropped before the result is known, so a failed close is not tried again by
  // the destructor.
  return H5Dclose(std::exchange(dataset_, -1)) >= 0;
}

}  // namespace plenvik
