// The command line's Reporter: every message it writes to standard error
// begins with "plenvik: ", as a shell user tells programs' words apart,
// also the library's messages that carry no such prefix where the MEX
// function writes them ("Error: Ascii field in binary frame TEMP.").
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "plenvik/reporter.h"

namespace plenvik::cli {

// `line` with "<programName>: " before it, unless it begins so already.
std::string withProgramPrefix(std::string_view line);

// Errors go to `errors` with the prefix, each flushed at once; checksum
// messages go to `checksums` as they are: they are the conversion's report
// of its frames, which users and scripts read as it stands. Warnings, unless
// `warnings` is false (--no-warnings), go to `errors` in the command line's
// words: a definition's at once, before the conversion's own messages; the
// line end hint is held for lineEndHints(), as it comes after the --stats
// summary. Borrows both streams and never closes them.
class PrefixedReporter final : public Reporter {
 public:
  PrefixedReporter(std::FILE* checksums, std::FILE* errors, bool warnings = true)
      : checksums_(checksums), errors_(errors), warnings_(warnings) {}

  void error(std::string_view line) override;
  void checksumMismatch(std::string_view line) override;
  void warning(const Warning& warning) override;

  // The line end hints held back, each ended by a line feed.
  const std::string& lineEndHints() const { return lineEndHints_; }

 private:
  std::FILE* checksums_;
  std::FILE* errors_;
  bool warnings_;
  std::string lineEndHints_;
};

}  // namespace plenvik::cli
