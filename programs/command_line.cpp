/*
 * Turns the arguments into a CommandLine and builds the texts for help and refusals, printing
 * nothing itself. The parse is a single pass from left to right: an option sets its field, a help
 * or version request or a wrong option returns at once, and the first path makes all later
 * arguments paths. The number of paths is checked only after the pass. A CommandLine starts as a
 * usage error, so a refusal needs only to fill in `error`.
 */
#include "command_line.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace plenvik::cli {

namespace {

// The refusal of an option's value: names the value, the whole argument and
// what the option takes.
std::string badValue(std::string_view what, std::string_view value, std::string_view argument,
                     std::string_view takes) {
  // The value and the whole argument both appear, so an empty value still shows where it came
  // from: '--format=' yields "unknown output format '' in '--format=' (text, mat or netcdf)".
  return "unknown " + std::string(what) + " '" + std::string(value) + "' in '" +
         std::string(argument) + "' (" + std::string(takes) + ")";
}

// The refusal of an option given without its "=VALUE".
std::string missingValue(std::string_view option, std::string_view takes) {
  return "option '" + std::string(option) + "' needs a value: " + std::string(option) + "=" +
         std::string(takes);
}

}  // namespace

// A repeated option overwrites the earlier one, so the last value counts. Order also decides
// between help and refusal: '--help --bad' asks for help, '--bad --help' is refused.
CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    // A lone '-' and an empty argument are too short to be options and count as paths. Once one
    // path is stored, this is false for the rest of the arguments.
    const bool isOption =
        !optionsEnded && line.paths.empty() && argument.size() > 1 && argument[0] == '-';
    if (!isOption) {
      line.paths.push_back(argument);
    } else if (argument == "--") {
      // The marker itself is not stored; a second '--' finds the options ended and becomes a path.
      optionsEnded = true;
    } else if (argument == "-h" || argument == "--help") {
      line.action = CommandLine::Action::kHelp;
      return line;
    } else if (argument == "--version") {
      line.action = CommandLine::Action::kVersion;
      return line;
    } else if (argument == "--stats") {
      line.stats = true;
    } else if (argument == "-q" || argument == "--quiet") {
      line.quiet = true;
    } else if (argument == "--no-warnings") {
      line.warnings = false;
    } else if (argument == "--format" || argument == "--threads" || argument == "--line-end") {
      // The value must be joined by '=': '--format mat' ends here, before 'mat' could be taken for
      // the first path. The argument is the option's bare name, so it is passed as it stands.
      line.error = missingValue(argument, argument == "--format"    ? "text|mat|netcdf"
                                          : argument == "--threads" ? "N"
                                                                    : "crlf|lf");
      return line;
    } else if (argument.starts_with("--format=")) {
      const std::string format = argument.substr(9);
      if (format == "text") {
        line.format = CommandLine::Format::kText;
      } else if (format == "mat") {
        line.format = CommandLine::Format::kMat;
      } else if (format == "netcdf") {
        line.format = CommandLine::Format::kNetcdf;
      } else {
        line.error = badValue("output format", format, argument, "text, mat or netcdf");
        return line;
      }
    } else if (argument == "--force") {
      line.force = true;
    } else if (argument.starts_with("--line-end=")) {
      const std::string lineEnd = argument.substr(11);
      if (lineEnd == "crlf") {
        line.lineEnd = LineEnd::kCrLf;
      } else if (lineEnd == "lf") {
        line.lineEnd = LineEnd::kLf;
      } else {
        line.error = badValue("line end", lineEnd, argument, "crlf or lf");
        return line;
      }
    } else if (argument.starts_with("--threads=")) {
      const std::string count = argument.substr(10);
      // Digits alone, and three at most, keep std::stoul from throwing and the cast from losing
      // anything. Left to itself, stoul would read '2x' as 2 and wrap '-1' to a huge number. '007'
      // passes as 7, while '0001' is refused for its length.
      if (count.empty() || count.size() > 3 ||
          count.find_first_not_of("0123456789") != std::string::npos) {
        line.error = "bad thread count '" + count + "' in '" + argument + "' (a number, 0 to 999)";
        return line;
      }
      line.threads = static_cast<unsigned>(std::stoul(count));
    } else {
      line.error = "unknown option '" + argument + "'";
      return line;
    }
  }
  if (line.paths.size() != 4) {
    line.error = line.paths.empty() ? "missing paths"
                                    : "expected 4 paths, got " + std::to_string(line.paths.size());
    // An option given after the paths, as many programs allow, is the likely
    // cause of a wrong count: say so rather than leave the user counting.
    if (!optionsEnded) {
      // Begins at the second path: with no '--' seen, the first one cannot look like an option.
      // For 'd t r o -q --stats' the count is 6 and only '-q' is named.
      for (std::size_t i = 1; i < line.paths.size(); ++i) {
        const std::string& path = line.paths[i];
        if (path.size() > 1 && path[0] == '-') {
          line.error += ": options go before the paths, and '" + path + "' follows them";
          break;
        }
      }
    }
    return line;
  }
  line.action = CommandLine::Action::kConvert;
  return line;
}

// The pieces join at compile time into one literal, so the pointer stays valid for the program's
// whole life and nobody frees it. The parser does not read this text: a new option must be listed
// here by hand.
const char* usageText() {
  return "Usage: plenvik [OPTION]... DEFINITION TABLE RAW OUTPUT\n"
         "\n"
         "Converts the raw log RAW of the instrument described in DEFINITION into\n"
         "OUTPUT, one line of numbers per frame, and writes the instrument's field\n"
         "table to TABLE as tab-separated text.\n"
         "\n"
         "Options (before the paths; \"--\" ends them):\n"
         "  --stats       after converting, summarise on standard error what was\n"
         "                found: frames converted, frames passed over and why,\n"
         "                checksum mismatches, bytes read and written, time taken\n"
         "  -q, --quiet   no progress line while a long log converts\n"
         "  --no-warnings no warnings about a definition's suspicious lines or\n"
         "                about a log whose lines seem not to end in CR LF\n"
         "      --format=text  OUTPUT as one line of numbers per frame (the default)\n"
         "      --format=mat   OUTPUT as a MAT-file of MATLAB's version 7.3, one\n"
         "                variable per column; not in builds without the matio\n"
         "                library, such as the Windows build\n"
         "      --format=netcdf  OUTPUT as a CF netCDF-4 file, one variable per\n"
         "                column along the dimension 'frame'; not in builds without\n"
         "                the netCDF library, such as the Windows build\n"
         "  --threads=N   convert a large log with N threads (0, the\n"
         "                default: one per processor core, at most 4; 1: no others)\n"
         "      --line-end=crlf  delimited frames end at CR LF (the default)\n"
         "      --line-end=lf    delimited frames end at LF, and a CR just before\n"
         "                it is not part of the frame: logs whose lines end in LF\n"
         "                and logs whose lines end in CR LF read alike\n"
         "      --force   overwrite TABLE and OUTPUT whatever they hold; without it,\n"
         "                a file that is not a field table, a column file, a\n"
         "                MAT-file or a netCDF file of plenvik's is left as it\n"
         "                is and nothing is converted\n"
         "  -h, --help    show this text and exit\n"
         "      --version show the version and exit\n"
         "\n"
         "Exit status: 0 when the log was converted, 1 when the conversion failed,\n"
         "2 when the command line is wrong, 130 when stopped by Ctrl-C (SIGINT),\n"
         "143 when stopped by SIGTERM.\n";
}

// Expects `error` without prefix or line feed, as it adds both.
std::string usageErrorText(const std::string& error) {
  return "plenvik: " + error + "\nTry 'plenvik --help'.\n";
}

}  // namespace plenvik::cli
