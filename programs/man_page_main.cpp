// Writes the manual page plenvik(1) from the usage text that `plenvik --help`
// prints; the build runs it, so the page follows every change of the text.
//
//   plenvik_man_page VERSION OUTPUT
#include <cstdio>
#include <fstream>
#include <string>

#include "command_line.h"
#include "man_page.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("Usage: plenvik_man_page VERSION OUTPUT\n", stderr);
    return 2;
  }
  const std::string page = plenvik::cli::manPageFromUsage(plenvik::cli::usageText(), argv[1]);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << page;
  out.close();
  if (!out) {
    std::fprintf(stderr, "plenvik_man_page: cannot write '%s'\n", argv[2]);
    return 1;
  }
  return 0;
}
