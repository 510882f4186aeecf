#include "sinks/netcdf_mark.h"

#include <netcdf.h>

#include <cstdio>
#include <memory>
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

namespace {

bool copyBehindUserBlock(const std::string& from, const std::string& to) {
  FileHandle source(std::fopen(from.c_str(), "rb"));
  FileHandle target(std::fopen(to.c_str(), "wb"));
  if (!source || !target) return false;
  const std::string block = netcdfUserBlock();
  if (std::fwrite(block.data(), 1, block.size(), target.get()) != block.size()) return false;
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  const std::unique_ptr<char[]> buffer(new char[kChunk]);
  for (;;) {
    const std::size_t read = std::fread(buffer.get(), 1, kChunk, source.get());
    if (read > 0 && std::fwrite(buffer.get(), 1, read, target.get()) != read) return false;
    if (read < kChunk) break;
  }
  return std::ferror(source.get()) == 0 && target.close();
}

}  // namespace

bool putNetcdfUserBlock(const std::string& path) {
  const std::optional<std::string> marked = createFileBeside(path.c_str());
  if (!marked) return false;
  if (!copyBehindUserBlock(path, *marked) || !replaceFile(marked->c_str(), path.c_str())) {
    removeRegularFile(marked->c_str());
    return false;
  }
  return true;
}

}  // namespace plenvik
