// plenvik: converts an instrument's raw log into a column file, from a shell.
//
//   plenvik [OPTION]... DEFINITION TABLE RAW OUTPUT
//
// The same four paths, in the same order, as the function that MATLAB and
// Octave call; the exit status is the conversion's status. The output, the
// table file and the module's messages are the same with and without the
// options. Standard error may also carry the command line's own words: the
// --stats summary, and the library's warnings of a suspicious definition
// before the conversion and a hint at the log's line ends after it (both left
// out with --no-warnings). Ctrl-C stops a conversion as a failure, exit status 130.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "mat_output.h"
#include "netcdf_output.h"
#include "plenvik/convert_raw_file.h"
#include "plenvik/overwrite_guard.h"
#include "plenvik/platform.h"
#include "plenvik/typed_output.h"
#include "prefixed_reporter.h"
#include "progress_line.h"
#include "summary.h"

namespace {

constexpr int kConversionFailed = 1;
constexpr int kUsageError = 2;
constexpr int kSignalExitBase = 128;
// Shorter logs convert too fast for a progress line to help.
constexpr std::uint64_t kProgressThreshold = std::uint64_t{64} << 20;

// An output written by a module loaded on demand.
struct TypedOutput {
  const char* formatName;  // as --format names it
  plenvik::TypedFormat format;
  plenvik::cli::SinkFactory (*load)(std::string& why);
};

const TypedOutput* typedOutputOf(plenvik::cli::CommandLine::Format format) {
  using Format = plenvik::cli::CommandLine::Format;
  static constexpr TypedOutput kMat{"mat", plenvik::TypedFormat::kMat, plenvik::cli::loadMatOutput};
  static constexpr TypedOutput kNetcdf{"netcdf", plenvik::TypedFormat::kNetcdf,
                                       plenvik::cli::loadNetcdfOutput};
  switch (format) {
    case Format::kMat:
      return &kMat;
    case Format::kNetcdf:
      return &kNetcdf;
    case Format::kText:
      break;
  }
  return nullptr;
}

int convert(const plenvik::cli::CommandLine& line, const plenvik::cli::SinkFactory& createSink) {
  const auto& paths = line.paths;
  plenvik::ConversionStats stats;
  plenvik::ConversionOptions options;
  options.threads = line.threads;
  options.stopRequested = [] { return plenvik::caughtStopSignal() != 0; };
  options.lineEnd = line.lineEnd;
  std::unique_ptr<plenvik::cli::ProgressLine> progress;
  if (!line.quiet && plenvik::isTerminal(stderr)) {
    // Asked the way the conversion opens the log, so that any name it can
    // open gets a progress line too.
    if (const std::uint64_t size = plenvik::sizeOfFile(paths[2].c_str()).value_or(0);
        size > kProgressThreshold) {
      progress = std::make_unique<plenvik::cli::ProgressLine>(stderr, size);
      options.onBytesRead = [&progress](std::uint64_t bytesRead) { progress->update(bytesRead); };
    }
  }
  if (createSink) {
    options.createSink = createSink;
  }
  const auto start = std::chrono::steady_clock::now();
  // Checksum messages on standard output, errors and warnings on standard
  // error.
  plenvik::cli::PrefixedReporter reporter(stdout, stderr, line.warnings);
  const int status = plenvik::convertRawFile(paths[0].c_str(), paths[1].c_str(), paths[2].c_str(),
                                             paths[3].c_str(), options, reporter, &stats);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (progress) progress->clear();
  if (line.stats) {
    std::fputs(plenvik::cli::formatSummary(stats, paths[2], seconds).c_str(), stderr);
  }
  std::fputs(reporter.lineEndHints().c_str(), stderr);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Started with a standard descriptor closed, the first file opened would
  // take its number, and a message meant for standard error would land in
  // the table or the output.
  plenvik::bindClosedStandardStreams();
  using plenvik::cli::CommandLine;
  const CommandLine line =
      plenvik::cli::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.action) {
    case CommandLine::Action::kHelp:
      std::fputs(plenvik::cli::usageText(), stdout);
      return 0;
    case CommandLine::Action::kVersion:
      std::printf("plenvik %s\n", PLENVIK_VERSION);
      return 0;
    case CommandLine::Action::kUsageError:
      std::fputs(plenvik::cli::usageErrorText(line.error).c_str(), stderr);
      return kUsageError;
    case CommandLine::Action::kConvert:
      break;
  }
  plenvik::cli::SinkFactory createSink;
  if (const TypedOutput* typed = typedOutputOf(line.format)) {
    std::string why;
    createSink = typed->load(why);
    if (!createSink) {
      std::fprintf(stderr, "plenvik: --format=%s: %s\n", typed->formatName, why.c_str());
      return kUsageError;
    }
    if (const auto refusal = plenvik::typedOutputRefusal(typed->format, line.paths[3].c_str())) {
      std::fputs(refusal->c_str(), stderr);
      return kConversionFailed;
    }
  }
  if (!line.force) {
    const auto& paths = line.paths;
    if (const auto refusal = plenvik::refusalOfOutputs(paths[0].c_str(), paths[1].c_str(),
                                                       paths[2].c_str(), paths[3].c_str())) {
      std::fputs(plenvik::refusalMessage(*refusal, "--force").c_str(), stderr);
      return kConversionFailed;
    }
  }
  // Ctrl-C or a termination request stops the conversion, which then ends
  // as a failure and cleans up (a typed output's temporary file is removed); the
  // exit status is then the shell's for a death by that signal, 128 + its
  // number (130 for Ctrl-C).
  plenvik::catchStopSignals();
  const int status = convert(line, createSink);
  if (const int signal = plenvik::caughtStopSignal(); signal != 0 && status != 0) {
    return kSignalExitBase + signal;
  }
  return status;
}
