/*
 * Each report becomes one write flushed at once, except line end hints, which collect in a string
 * the caller fetches later.
 */
#include "prefixed_reporter.h"

namespace plenvik::cli {

namespace {

void writeLine(std::FILE* stream, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

}  // namespace

std::string withProgramPrefix(std::string_view line) {
  const std::string prefix = std::string(programName) + ": ";
  if (line.starts_with(prefix)) return std::string(line);
  return prefix + std::string(line);
}

void PrefixedReporter::error(std::string_view line) { writeLine(errors_, withProgramPrefix(line)); }

void PrefixedReporter::checksumMismatch(std::string_view line) { writeLine(checksums_, line); }

void PrefixedReporter::warning(const Warning& warning) {
  if (!warnings_) return;
  // writeLine() adds no line feed, so the warning gets its own here, while error() and
  // checksumMismatch() write just what they are passed.
  const std::string line = warningMessage(warning, "--line-end=lf") + "\n";
  if (warning.kind == WarningKind::kLineEnd) {
    lineEndHints_ += line;
  } else {
    writeLine(errors_, line);
  }
}

}  // namespace plenvik::cli
