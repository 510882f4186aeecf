// The plenvik command line: options, then the four paths.
#pragma once

#include <string>
#include <vector>

#include "plenvik/conversion_options.h"

namespace plenvik::cli {

struct CommandLine {
  enum class Action { kConvert, kHelp, kVersion, kUsageError };
  enum class Format { kText, kMat, kNetcdf };
  Action action = Action::kUsageError;
  Format format = Format::kText;     // --format=text|mat|netcdf: what OUTPUT holds
  bool stats = false;                // --stats: a summary on standard error afterwards
  bool quiet = false;                // --quiet: no progress line
  bool warnings = true;              // --no-warnings: no word on suspicious input
  unsigned threads = 0;              // --threads=N: 0 for one per processor core
  LineEnd lineEnd = LineEnd::kCrLf;  // --line-end=crlf|lf: where delimited frames end
  bool force = false;                // --force: overwrite TABLE and OUTPUT whatever they hold
  std::vector<std::string> paths;    // DEFINITION TABLE RAW OUTPUT
  std::string error;                 // why the command line was refused
};

// Reads the arguments after the program's name. Options stand before the
// paths; "--" ends them, so a path may begin with '-'. A wrong option or a
// number of paths other than four is a usage error, whose text says that
// options go before the paths when an argument after the first path looks
// like one.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The usage text, listing the options and the four paths.
const char* usageText();

// What a refused command line prints on standard error: "plenvik: " and the
// error, then a pointer to the usage text, two lines in all.
std::string usageErrorText(const std::string& error);

}  // namespace plenvik::cli
