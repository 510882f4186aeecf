// A Reporter that writes each line to a C stream the caller owns.
#pragma once

#include <cstdio>

#include "plenvik/reporter.h"

namespace plenvik {

// Errors go to `errors`, checksum messages to `checksums`; either may be null,
// which drops its lines. Each line is flushed at once, so that it reaches the
// process's handle in order with whatever else writes there. Borrows both
// streams and never closes them.
class StreamReporter final : public Reporter {
 public:
  StreamReporter(std::FILE* checksums, std::FILE* errors)
      : checksums_(checksums), errors_(errors) {}

  void error(std::string_view line) override { write(errors_, line); }
  void checksumMismatch(std::string_view line) override { write(checksums_, line); }

 private:
  static void write(std::FILE* stream, std::string_view line) {
    if (stream == nullptr) return;
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
  }

  std::FILE* checksums_;
  std::FILE* errors_;
};

}  // namespace plenvik
