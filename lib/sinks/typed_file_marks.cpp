/*
 * Makes and recognises the marks of plenvik's own files. The netCDF check takes apart the line
 * that netcdfTrailer() builds, so both rely on the same start and end text.
 */
#include "sinks/typed_file_marks.h"

#include <charconv>
#include <system_error>

namespace plenvik {

namespace {

constexpr std::string_view kHdf5Signature("\x89HDF\r\n\x1a\n", 8);
// What identifies the MAT-file's writer: the text up to the writer's name and
// the comma after it.
constexpr std::string_view kMatFileMark = kMatFileHeaderText.substr(0, 41);
constexpr std::string_view kTrailerStart = "\nnetCDF-4 file written by plenvik, HDF5 data of ";
constexpr std::string_view kTrailerEnd = " bytes\n";

}  // namespace

std::string netcdfTrailer(std::uint64_t dataSize) {
  return std::string(kTrailerStart) + std::to_string(dataSize) + std::string(kTrailerEnd);
}

bool isMatFileOfPlenvik(std::string_view head) {
  // The size is tested first, as substr() throws when its start lies past the end; 512 + 8 = 520
  // bytes are needed.
  return head.size() >= kUserBlockSize + kHdf5Signature.size() && head.starts_with(kMatFileMark) &&
         head.substr(kUserBlockSize, kHdf5Signature.size()) == kHdf5Signature;
}

bool isNetcdfFileOfPlenvik(std::string_view head, std::string_view tail, std::uint64_t size) {
  if (!head.starts_with(kHdf5Signature) || !tail.ends_with(kTrailerEnd)) return false;
  tail.remove_suffix(kTrailerEnd.size());
  const std::size_t start = tail.rfind(kTrailerStart);
  if (start == std::string_view::npos) return false;
  const std::string_view digits = tail.substr(start + kTrailerStart.size());
  std::uint64_t dataSize = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), dataSize);
  // The whole text must be a number, so "12x" is refused. It must also fit the file: 1000 bytes of
  // data have a trailer of 48 + 4 + 7 = 59 bytes, so only a size of 1059 passes.
  return error == std::errc() && end == digits.data() + digits.size() && !digits.empty() &&
         dataSize >= kHdf5Signature.size() && dataSize == size - netcdfTrailer(dataSize).size();
}

}  // namespace plenvik
