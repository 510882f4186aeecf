// Prints the values of each frame of a raw log, one line per frame: the
// columns of the definition in order, then checksum_ok (1 or 0) when the
// frames carry a checksum, then frame_offset, separated by tabs. Each number
// is written in the shortest text that reads back as the same value.
// Messages go to standard error; the exit status is 0 when the log was
// converted, 1 when it was not, 2 for a wrong call.
//
//   print_frames DEFINITION RAW
//
// Built against an installed plenvik with CMake (CMakeLists.txt beside it) or
// with pkg-config alone:
//
//   g++ -std=c++20 -O2 print_frames.cpp $(pkg-config --cflags --libs plenvik) -o print_frames
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include <plenvik/plenvik.h>

namespace {

template <typename T>
void appendNumber(std::string& line, T value) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  line.append(text, error == std::errc() ? end : text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: print_frames DEFINITION RAW\n");
    return 2;
  }
  // The values of every frame, kept in memory by column, each column in its
  // own type (int16 to uint64, single, double, logical).
  plenvik::ColumnStore store;
  plenvik::StreamReporter reporter(stderr, stderr);
  if (plenvik::convertToSink(argv[1], argv[2], store, plenvik::ConversionOptions(), reporter) !=
      0) {
    return 1;
  }
  std::vector<plenvik::TypedColumn> columns;
  for (std::size_t column = 0; column < store.description().columns.size(); ++column) {
    columns.push_back(plenvik::typedColumn(store, column));
  }
  std::string line;
  for (std::uint64_t row = 0; row < store.rows(); ++row) {
    line.clear();
    for (const plenvik::TypedColumn& column : columns) {
      if (!line.empty()) line += '\t';
      std::visit([&](const auto& values) { appendNumber(line, values[row]); }, column);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "print_frames: cannot write the values\n");
    return 1;
  }
  return 0;
}
