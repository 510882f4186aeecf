#include "sinks/netcdf_file.h"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace plenvik {

namespace {

// Slots of a variable's chunk cache's hash table: a prime, HDF5 asks, and
// more than the one chunk the cache holds.
constexpr std::size_t kCacheSlots = 13;
// Chunks that were written whole leave the cache first.
constexpr float kCachePreemption = 1.0F;

nc_type netcdfTypeOf(NetcdfType type) {
  switch (type) {
    case NetcdfType::kByte:
      return NC_BYTE;
    case NetcdfType::kShort:
      return NC_SHORT;
    case NetcdfType::kUShort:
      return NC_USHORT;
    case NetcdfType::kInt:
      return NC_INT;
    case NetcdfType::kUInt:
      return NC_UINT;
    case NetcdfType::kUInt64:
      return NC_UINT64;
    case NetcdfType::kUByte:
      return NC_UBYTE;
    case NetcdfType::kInt64:
      return NC_INT64;
    case NetcdfType::kFloat:
      return NC_FLOAT;
    case NetcdfType::kDouble:
      break;
  }
  return NC_DOUBLE;
}

// Calls `use` with a value-initialised object of the C type of `type`.
template <typename Use>
auto withValueOf(NetcdfType type, Use use) {
  switch (type) {
    case NetcdfType::kByte:
      return use(std::int8_t{});
    case NetcdfType::kShort:
      return use(std::int16_t{});
    case NetcdfType::kUShort:
      return use(std::uint16_t{});
    case NetcdfType::kInt:
      return use(std::int32_t{});
    case NetcdfType::kUInt:
      return use(std::uint32_t{});
    case NetcdfType::kUInt64:
      return use(std::uint64_t{});
    case NetcdfType::kUByte:
      return use(std::uint8_t{});
    case NetcdfType::kInt64:
      return use(std::int64_t{});
    case NetcdfType::kFloat:
      return use(float{});
    case NetcdfType::kDouble:
      break;
  }
  return use(double{});
}

// `number` as a T in `out`; false when T cannot hold it exactly (NaN and
// the infinities go to floating types only).
template <typename T>
bool exactly(const NetcdfNumber& number, T& out) {
  return std::visit(
      [&out](auto value) {
        using V = decltype(value);
        if constexpr (std::is_floating_point_v<V>) {
          if constexpr (std::is_floating_point_v<T>) {
            out = static_cast<T>(value);
            return std::isnan(value) || static_cast<V>(out) == value;
          } else {
            // T's range is [-2^digits, 2^digits) for signed T, [0, 2^digits) for unsigned.
            const V limit = std::ldexp(V{1}, std::numeric_limits<T>::digits);
            const V lowest = std::is_signed_v<T> ? -limit : V{0};
            if (!(value >= lowest && value < limit) || std::trunc(value) != value) return false;
            out = static_cast<T>(value);
            return true;
          }
        } else if constexpr (std::is_floating_point_v<T>) {
          out = static_cast<T>(value);
          // Rounding may have carried the value just past V's range.
          const T limit = std::ldexp(T{1}, std::numeric_limits<V>::digits);
          return out < limit && out >= -limit && static_cast<V>(out) == value;
        } else {
          if (!std::in_range<T>(value)) return false;
          out = static_cast<T>(value);
          return true;
        }
      },
      number);
}

std::size_t wordCount(std::string_view text) {
  std::size_t words = 0;
  bool inWord = false;
  for (const char c : text) {
    const bool blank = c == ' ';
    if (!blank && !inWord) ++words;
    inWord = !blank;
  }
  return words;
}

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::size_t sizeOfNetcdfType(NetcdfType type) {
  return withValueOf(type, [](auto value) { return sizeof(value); });
}

std::string localNetcdfPath(std::string_view path) {
  std::string local = path.starts_with('/') ? "" : "./";
  for (const char c : path) {
    if (c != '/' || !local.ends_with('/')) local += c;
  }
  return local;
}

NetcdfFile::NetcdfFile(const std::string& path, std::uint64_t rowsHint, bool straightChunks)
    : path_(localNetcdfPath(path)), straightChunks_(straightChunks), rowsHint_(rowsHint) {
  int id = -1;
  if (const int status = nc_create(path_.c_str(), NC_NETCDF4 | NC_CLOBBER, &id);
      status != NC_NOERR) {
    failed_ = true;
    return;
  }
  id_ = id;
  defining_ = true;
  if (nc_def_dim(id_, kFrameDimension, NC_UNLIMITED, &frameDimension_) != NC_NOERR) fail();
}

NetcdfFile::~NetcdfFile() {
  closeStraightChunks();
  if (id_ >= 0) nc_close(id_);
}

NetcdfFile::NetcdfFile(NetcdfFile&& other) noexcept
    : path_(std::move(other.path_)),
      straightChunks_(other.straightChunks_),
      id_(std::exchange(other.id_, -1)),
      frameDimension_(other.frameDimension_),
      defining_(other.defining_),
      rowsHint_(other.rowsHint_),
      variables_(std::move(other.variables_)),
      failed_(other.failed_) {}

bool NetcdfFile::fail() {
  failed_ = true;
  return false;
}

bool NetcdfFile::usable() {
  if (failed_) return false;
  if (id_ < 0) return fail();
  return true;
}

bool NetcdfFile::enterDefineMode() {
  if (!usable()) return false;
  if (defining_) return true;
  if (nc_redef(id_) != NC_NOERR) return fail();
  defining_ = true;
  return true;
}

bool NetcdfFile::leaveDefineMode() {
  if (!usable()) return false;
  if (!defining_) return true;
  if (nc_enddef(id_) != NC_NOERR) return fail();
  defining_ = false;
  return true;
}

bool NetcdfFile::knownVariable(std::size_t variable) {
  if (variable < variables_.size()) return true;
  return fail();
}

bool NetcdfFile::putAttribute(int variableId, std::string_view name, int type, std::size_t count,
                              const void* values) {
  if (!enterDefineMode()) return false;
  const std::string attribute(name);
  int status = NC_NOERR;
  if (type != NC_CHAR) {
    status = nc_put_att(id_, variableId, attribute.c_str(), type, count, values);
  } else if (const std::string_view text(static_cast<const char*>(values), count); isAscii(text)) {
    status = nc_put_att_text(id_, variableId, attribute.c_str(), count, text.data());
  } else {
    // HDF5 marks a char attribute's bytes as ASCII, and readers then take
    // UTF-8 for escapes; a string attribute is marked UTF-8.
    const std::string utf8(text);
    const char* strings[] = {utf8.c_str()};
    status = nc_put_att_string(id_, variableId, attribute.c_str(), 1, strings);
  }
  return status == NC_NOERR || fail();
}

std::uint64_t NetcdfFile::chunkRows(std::size_t variable) const {
  return variable < variables_.size() ? variables_[variable].chunkRows : 0;
}

std::optional<std::size_t> NetcdfFile::defineVariable(const NetcdfVariableDefinition& definition) {
  if (!enterDefineMode()) return std::nullopt;
  const std::size_t valueBytes = sizeOfNetcdfType(definition.type);
  const std::uint64_t fullChunkRows = kChunkBytes / valueBytes;
  const std::uint64_t chunkRows =
      rowsHint_ == 0 ? fullChunkRows
                     : std::clamp(std::bit_ceil(std::min(rowsHint_, fullChunkRows)),
                                  kMinimumChunkRows, fullChunkRows);
  if (!definition.flagValues.empty()) {
    if (definition.type != NetcdfType::kByte ||
        wordCount(definition.flagMeanings) != definition.flagValues.size()) {
      fail();
      return std::nullopt;
    }
  }
  // The fill value in the variable's type, checked before anything is defined.
  const auto fill = withValueOf(definition.type, [&definition](auto value) {
    std::array<unsigned char, sizeof(double)> bytes{};
    const bool fits = !definition.fillValue || exactly(*definition.fillValue, value);
    std::memcpy(bytes.data(), &value, sizeof(value));
    return std::pair{fits, bytes};
  });
  if (!fill.first) {
    fail();
    return std::nullopt;
  }

  int variableId = -1;
  const auto defined = [this](int status) { return status == NC_NOERR || fail(); };
  const std::size_t chunk = static_cast<std::size_t>(chunkRows);
  if (!defined(nc_def_var(id_, definition.name.c_str(), netcdfTypeOf(definition.type), 1,
                          &frameDimension_, &variableId)) ||
      !defined(nc_def_var_chunking(id_, variableId, NC_CHUNKED, &chunk)) ||
      !defined(definition.fillValue ? nc_def_var_fill(id_, variableId, NC_FILL, fill.second.data())
                                    : nc_def_var_fill(id_, variableId, NC_NOFILL, nullptr)) ||
      !defined(nc_set_var_chunk_cache(id_, variableId, chunk * valueBytes, kCacheSlots,
                                      kCachePreemption))) {
    return std::nullopt;
  }
  std::vector<unsigned char> fillBytes;
  if (definition.fillValue) fillBytes.assign(fill.second.begin(), fill.second.begin() + valueBytes);
  variables_.push_back(
      Variable{variableId, definition.type, chunkRows, definition.name, std::move(fillBytes), {}});
  if ((!definition.units.empty() &&
       !putAttribute(variableId, "units", NC_CHAR, definition.units.size(),
                     definition.units.data())) ||
      (!definition.longName.empty() &&
       !putAttribute(variableId, "long_name", NC_CHAR, definition.longName.size(),
                     definition.longName.data())) ||
      (!definition.flagValues.empty() &&
       (!putAttribute(variableId, "flag_values", NC_BYTE, definition.flagValues.size(),
                      definition.flagValues.data()) ||
        !putAttribute(variableId, "flag_meanings", NC_CHAR, definition.flagMeanings.size(),
                      definition.flagMeanings.data())))) {
    return std::nullopt;
  }
  return variables_.size() - 1;
}

bool NetcdfFile::putGlobalText(std::string_view name, std::string_view text) {
  return putAttribute(NC_GLOBAL, name, NC_CHAR, text.size(), text.data());
}

bool NetcdfFile::putGlobalIntegers(std::string_view name, std::span<const std::int64_t> values) {
  static_assert(sizeof(std::int64_t) == sizeof(long long));
  return putAttribute(NC_GLOBAL, name, NC_INT64, values.size(), values.data());
}

bool NetcdfFile::endDefinitions() { return leaveDefineMode(); }

bool NetcdfFile::writeRows(std::size_t variable, std::uint64_t firstRow, std::uint64_t count,
                           const void* values) {
  if (!usable() || !knownVariable(variable) || !leaveDefineMode()) return false;
  if (count == 0) return true;
  Variable& target = variables_[variable];
  const std::size_t valueBytes = sizeOfNetcdfType(target.type);
  std::uint64_t straight = 0;
  if (straightChunks_) {
    // Only a variable that netCDF-C wrote as an HDF5 dataset of the same name
    // and of the values' own type is written straight; any other, as before.
    if (!target.straight) target.straight.emplace(path_, target.name, valueBytes);
    straight = target.straight->wholeChunkRows(firstRow, count);
    if (straight > 0 && !target.straight->write(firstRow, straight, values)) return fail();
  }
  if (straight == count) return true;
  const auto* const rest = static_cast<const unsigned char*>(values) + straight * valueBytes;
  if (target.straight && target.straight->usable()) {
    if (writeShortChunk(target, firstRow + straight, count - straight, rest)) return true;
    if (failed_) return false;
  }
  // netCDF-C takes the dataset's length from HDF5, so the rest follows on.
  const std::size_t start = static_cast<std::size_t>(firstRow + straight);
  const std::size_t rows = static_cast<std::size_t>(count - straight);
  return nc_put_vara(id_, target.id, &start, &rows, rest) == NC_NOERR || fail();
}

// The rows after a block's whole chunks, fewer than a chunk's: HDF5 would
// fill a new chunk with the fill value, then copy the rows over it, and
// write it when the file closes. Written straight, with the fill value after
// the rows, the chunk is the same: rows written into it later read it back
// from the file, as they would have. False, having written nothing, when it
// cannot be.
bool NetcdfFile::writeShortChunk(Variable& target, std::uint64_t firstRow, std::uint64_t count,
                                 const unsigned char* values) {
  const std::size_t valueBytes = sizeOfNetcdfType(target.type);
  const std::uint64_t chunkRows = target.straight->chunkRows();
  if (firstRow % chunkRows != 0 || count >= chunkRows) return false;
  const std::size_t chunkBytes = static_cast<std::size_t>(chunkRows) * valueBytes;
  const std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[chunkBytes]);
  if (!chunk) return false;
  const std::size_t rowBytes = static_cast<std::size_t>(count) * valueBytes;
  std::memcpy(chunk.get(), values, rowBytes);
  if (target.fill.empty()) {
    // Without a fill value the rest is never read: zeros, not stale memory.
    std::memset(chunk.get() + rowBytes, 0, chunkBytes - rowBytes);
  } else {
    for (std::size_t at = rowBytes; at < chunkBytes; at += valueBytes) {
      std::memcpy(chunk.get() + at, target.fill.data(), valueBytes);
    }
  }
  return target.straight->writeShortChunk(firstRow, count, chunk.get()) || fail();
}

bool NetcdfFile::closeStraightChunks() {
  bool closed = true;
  for (Variable& variable : variables_) {
    if (variable.straight && !variable.straight->close()) closed = false;
    variable.straight.reset();
  }
  return closed;
}

bool NetcdfFile::close() {
  if (id_ < 0) return !failed_;
  // Before the file: netCDF-C closes it only with nothing else open in it.
  if (!closeStraightChunks()) failed_ = true;
  if (nc_close(std::exchange(id_, -1)) != NC_NOERR) failed_ = true;
  return !failed_;
}

}  // namespace plenvik
