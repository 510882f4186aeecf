// plenvik: converts an instrument's raw log into a column file, from a shell.
//
//   plenvik DEFINITION TABLE RAW OUTPUT
//
// The same four paths, in the same order, as the function that MATLAB and
// Octave call; the exit status is the conversion's status.
#include <cstdio>
#include <cstring>

#include "convert_raw_file.h"

namespace {

constexpr const char* kUsage =
    "Usage: plenvik DEFINITION TABLE RAW OUTPUT\n"
    "\n"
    "Converts the raw log RAW of the instrument described in DEFINITION into\n"
    "OUTPUT, one line of numbers per frame, and writes the instrument's field\n"
    "table to TABLE as tab-separated text.\n"
    "\n"
    "  -h, --help   show this text and exit\n"
    "\n"
    "Exit status: 0 when the log was converted, 1 when the conversion failed,\n"
    "2 when the command line is wrong.\n";

constexpr int kUsageError = 2;

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 5) {
    std::fputs(kUsage, stderr);
    return kUsageError;
  }
  return plenvik::convertRawFile(argv[1], argv[2], argv[3], argv[4]);
}
