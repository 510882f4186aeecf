// plenvik: converts an instrument's raw log into a column file, from a shell.
//
//   plenvik [OPTION]... DEFINITION TABLE RAW OUTPUT
//
// The same four paths, in the same order, as the function that MATLAB and
// Octave call; the exit status is the conversion's status. The output, the
// table file and the module's messages are the same with and without the
// options. Standard error may also carry the command line's own words: the
// --stats summary, warnings of a suspicious definition before the conversion
// and a hint at the log's line ends after it (both left out with
// --no-warnings). Ctrl-C stops a conversion as a failure, exit status 130.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "definition_check.h"
#include "line_end_hint.h"
#include "mat_output.h"
#include "netcdf_output.h"
#include "plenvik/convert_raw_file.h"
#include "plenvik/file_handle.h"
#include "plenvik/overwrite_guard.h"
#include "plenvik/platform.h"
#include "plenvik/replacement_file.h"
#include "plenvik/stream_reporter.h"
#include "prefixed_reporter.h"
#include "progress_line.h"
#include "summary.h"

namespace {

constexpr int kConversionFailed = 1;
constexpr int kUsageError = 2;
constexpr int kSignalExitBase = 128;
// As the conversion reads the definition and the delimited frames.
constexpr char kCommentCharacter = '#';
constexpr char kDelimiter = ',';
// Shorter logs convert too fast for a progress line to help.
constexpr std::uint64_t kProgressThreshold = std::uint64_t{64} << 20;

// An output written by a module loaded on demand.
struct TypedOutput {
  const char* formatName;  // as --format names it
  const char* fileKind;    // as messages name the file
  plenvik::cli::SinkFactory (*load)(std::string& why);
};

const TypedOutput* typedOutputOf(plenvik::cli::CommandLine::Format format) {
  using Format = plenvik::cli::CommandLine::Format;
  static constexpr TypedOutput kMat{"mat", "MAT-file", plenvik::cli::loadMatOutput};
  static constexpr TypedOutput kNetcdf{"netcdf", "netCDF file", plenvik::cli::loadNetcdfOutput};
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

// The file at `path` is looked at again only when it is a regular file: a
// pipe or a device would give the conversion what was read here.
plenvik::FileHandle openRegularFile(const std::string& path) {
  if (!plenvik::sizeOfFile(path.c_str())) return plenvik::FileHandle();
  return plenvik::FileHandle(std::fopen(path.c_str(), "rb"));
}

// Lines of the definition that the conversion takes as the definition says,
// but most likely not as meant; before the conversion's own messages.
void warnOfDefinition(const std::string& path) {
  const plenvik::FileHandle definition = openRegularFile(path);
  if (!definition) return;  // the conversion reports what is wrong with it
  const plenvik::cli::DefinitionCheck check =
      plenvik::cli::checkDefinitionStream(definition.get(), kCommentCharacter, kDelimiter);
  std::fputs(plenvik::cli::formatDefinitionWarnings(check, path).c_str(), stderr);
}

// After a delimited log gave nothing for want of CR LF: the likely cause.
void hintAtLineEnds(const plenvik::ConversionStats& stats, const std::string& rawPath) {
  if (!plenvik::cli::mayNeedLineEndHint(stats)) return;
  const plenvik::FileHandle raw = openRegularFile(rawPath);
  if (!raw) return;
  std::string start(plenvik::cli::kLineEndHintWindow, '\0');
  start.resize(std::fread(start.data(), 1, start.size(), raw.get()));
  if (const auto hint = plenvik::cli::lineEndHint(stats, start, rawPath)) {
    std::fputs(hint->c_str(), stderr);
  }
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
    options.createSink = [&createSink](const char* path, plenvik::Reporter&) {
      return createSink(path);
    };
  }
  if (line.warnings) warnOfDefinition(paths[0]);
  const auto start = std::chrono::steady_clock::now();
  // Checksum messages on standard output, errors on standard error.
  plenvik::cli::PrefixedReporter reporter(stdout, stderr);
  const int status = plenvik::convertRawFile(paths[0].c_str(), paths[1].c_str(), paths[2].c_str(),
                                             paths[3].c_str(), options, reporter, &stats);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (progress) progress->clear();
  if (line.stats) {
    std::fputs(plenvik::cli::formatSummary(stats, paths[2], seconds).c_str(), stderr);
  }
  // With LF line ends the hint would blame what was asked for.
  if (line.warnings && line.lineEnd == plenvik::LineEnd::kCrLf) hintAtLineEnds(stats, paths[2]);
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
    // A typed output is built beside OUTPUT and renamed over it: a device, a
    // pipe or a folder can take neither.
    if (!plenvik::ReplacementFile::canReplace(line.paths[3].c_str())) {
      std::fprintf(stderr, "plenvik: Error: Cannot write a %s to '%s': it is not a regular file.\n",
                   typed->fileKind, line.paths[3].c_str());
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
