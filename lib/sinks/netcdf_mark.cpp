/*
 * Measures a finished file, then appends a trailer made from that size; the size must be taken
 * before the append, so that it leaves the trailer out.
 */
#include "sinks/netcdf_mark.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "plenvik/file_handle.h"
#include "plenvik/platform.h"
#include "sinks/typed_file_marks.h"

namespace plenvik {

bool putNetcdfTrailer(const std::string& path) {
  const std::optional<std::uint64_t> size = sizeOfFile(path.c_str());
  if (!size) return false;
  FileHandle file(std::fopen(path.c_str(), "ab"));
  if (!file) return false;
  const std::string trailer = netcdfTrailer(*size);
  const bool written = std::fwrite(trailer.data(), 1, trailer.size(), file.get()) == trailer.size();
  // close() stands first so that it runs even after a short write; buffered bytes may fail to
  // reach the disk only then.
  return file.close() && written;
}

}  // namespace plenvik
