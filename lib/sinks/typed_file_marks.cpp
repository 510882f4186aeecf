#include "sinks/typed_file_marks.h"

namespace plenvik {

namespace {

constexpr std::string_view kHdf5Signature("\x89HDF\r\n\x1a\n", 8);
constexpr std::string_view kNetcdfUserBlockText =
    "netCDF-4 file, created by plenvik, the instrument-log converter.\n";
// What identifies the MAT-file's writer: the text up to the writer's name and the comma after it.
constexpr std::string_view kMatFileMark = kMatFileHeaderText.substr(0, 41);

bool hasUserBlock(std::string_view head, std::string_view text) {
  return head.size() >= kUserBlockSize + kHdf5Signature.size() && head.starts_with(text) &&
         head.substr(kUserBlockSize, kHdf5Signature.size()) == kHdf5Signature;
}

}  // namespace

std::string netcdfUserBlock() {
  std::string block(kNetcdfUserBlockText);
  block.resize(kUserBlockSize, '\0');
  return block;
}

bool isMatFileOfPlenvik(std::string_view head) { return hasUserBlock(head, kMatFileMark); }

bool isNetcdfFileOfPlenvik(std::string_view head) {
  return hasUserBlock(head, kNetcdfUserBlockText);
}

}  // namespace plenvik
