// plenvik: converts an instrument's raw log into a column file, from a shell.
//
//   plenvik [OPTION]... DEFINITION TABLE RAW OUTPUT
//
// The same four paths, in the same order, as the function that MATLAB and
// Octave call; the exit status is the conversion's status. The options only
// add reports on standard error: the output, the table file and the module's
// messages are the same with and without them.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "convert_raw_file.h"
#include "mat_output.h"
#include "platform.h"
#include "progress_line.h"
#include "stream_reporter.h"
#include "summary.h"

namespace {

constexpr int kUsageError = 2;
// Shorter logs convert too fast for a progress line to help.
constexpr std::uint64_t kProgressThreshold = std::uint64_t{64} << 20;

int convert(const plenvik::cli::CommandLine& line, const plenvik::cli::SinkFactory& createSink) {
  const auto& paths = line.paths;
  plenvik::ConversionStats stats;
  plenvik::ConversionOptions options;
  options.threads = line.threads;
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
    options.createSink = [&createSink](const char* path, plenvik::Reporter&) {
      return createSink(path);
    };
  }
  const auto start = std::chrono::steady_clock::now();
  // Checksum messages on standard output, errors on standard error.
  plenvik::StreamReporter reporter(stdout, stderr);
  const int status = plenvik::convertRawFile(paths[0].c_str(), paths[1].c_str(), paths[2].c_str(),
                                             paths[3].c_str(), options, reporter, &stats);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (progress) progress->clear();
  if (line.stats) {
    std::fputs(plenvik::cli::formatSummary(stats, paths[2], seconds).c_str(), stderr);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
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
      std::fprintf(stderr, "plenvik: %s\n%s", line.error.c_str(), plenvik::cli::usageText());
      return kUsageError;
    case CommandLine::Action::kConvert:
      break;
  }
  plenvik::cli::SinkFactory createSink;
  if (line.format == CommandLine::Format::kMat) {
    std::string why;
    createSink = plenvik::cli::loadMatOutput(why);
    if (!createSink) {
      std::fprintf(stderr, "plenvik: --format=mat: %s\n", why.c_str());
      return kUsageError;
    }
  }
  return convert(line, createSink);
}
