#include "sinks/netcdf_mark.h"

#include <netcdf.h>

#include <cstdint>
#include <cstdio>
#include <optional>

#include "plenvik/file_handle.h"
#include "plenvik/platform.h"
#include "sinks/typed_file_marks.h"

namespace plenvik {

namespace {

bool isIntegerType(nc_type type) {
  switch (type) {
    case NC_BYTE:
    case NC_UBYTE:
    case NC_SHORT:
    case NC_USHORT:
    case NC_INT:
    case NC_UINT:
    case NC_INT64:
    case NC_UINT64:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool markNetcdfComplete(NetcdfFile& file) {
  return file.putGlobalInteger(kNetcdfCompleteAttribute, 1);
}

bool hasNetcdfCompleteMark(const char* path) {
  int id = -1;
  if (nc_open(localNetcdfPath(path).c_str(), NC_NOWRITE, &id) != NC_NOERR) return false;
  nc_type type = NC_NAT;
  std::size_t length = 0;
  long long value = 0;
  const bool marked =
      nc_inq_att(id, NC_GLOBAL, kNetcdfCompleteAttribute, &type, &length) == NC_NOERR &&
      length == 1 && isIntegerType(type) &&
      nc_get_att_longlong(id, NC_GLOBAL, kNetcdfCompleteAttribute, &value) == NC_NOERR &&
      value == 1;
  nc_close(id);
  return marked;
}

bool putNetcdfTrailer(const std::string& path) {
  const std::optional<std::uint64_t> size = sizeOfFile(path.c_str());
  if (!size) return false;
  FileHandle file(std::fopen(path.c_str(), "ab"));
  if (!file) return false;
  const std::string trailer = netcdfTrailer(*size);
  const bool written = std::fwrite(trailer.data(), 1, trailer.size(), file.get()) == trailer.size();
  return file.close() && written;
}

}  // namespace plenvik
