/*
 * Gathers errors and warnings in memory: each report passes through keep(), which counts it by
 * kind and stores its text while there is room.
 */
#include "plenvik/keeping_reporter.h"

#include <utility>

namespace plenvik {

namespace {

constexpr std::size_t kErrorCapacity = std::size_t{64} << 10;

std::string_view withoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

void KeepingReporter::error(std::string_view line) {
  // The size is checked before appending, so a line is never cut and the text may pass the
  // capacity by the last one.
  if (errors_.size() < kErrorCapacity) errors_ += line;
  ++errorCount_;
  keep(WarningKind::kDefinition, line, true);
}

void KeepingReporter::checksumMismatch(std::string_view line) {
  keep(WarningKind::kChecksum, line);
}

void KeepingReporter::warning(const Warning& warning) {
  keep(warning.kind, warningMessage(warning, lineEndRemedy_));
}

std::string KeepingReporter::errors() const {
  // Only the end is trimmed; line ends between errors stay.
  std::string text(withoutLineEnd(errors_));
  if (text.empty()) text = std::string(programName) + ": Error: Conversion failed.";
  return text;
}

std::uint64_t KeepingReporter::count() const {
  std::uint64_t total = 0;
  for (const std::uint64_t count : counts_) total += count;
  return total;
}

void KeepingReporter::keep(WarningKind kind, std::string_view line, bool error) {
  ++counts_[static_cast<std::size_t>(kind)];
  // Counted above first, so count() still includes messages dropped here.
  if (messages_.size() == kMessagesKept) return;
  messages_.push_back({kind, std::string(withoutLineEnd(line)), error});
}

}  // namespace plenvik
