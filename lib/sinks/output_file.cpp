/*
 * Chooses between writing beside a destination, to be committed at the end, and writing straight
 * to the path; an engaged replacement_ marks the first, and the other methods branch on it.
 */
#include "sinks/output_file.h"

#include <utility>

#include "plenvik/platform.h"

namespace plenvik {

std::optional<OutputFile> OutputFile::open(const char* path, bool inPlaceElsewhere) {
  if (inPlaceElsewhere && !ReplacementFile::canReplace(path)) return OutputFile(std::string(path));
  std::optional<ReplacementFile> replacement = ReplacementFile::create(path);
  if (!replacement) return std::nullopt;
  return OutputFile(std::move(*replacement));
}

const std::string& OutputFile::writePath() const {
  return replacement_ ? replacement_->temporaryPath() : path_;
}

bool OutputFile::replacesFile() const {
  // Checked at the time of the call, so ask before end(): a committed file would itself count.
  return replacement_ && kindOfPath(replacement_->destination().c_str()) == PathKind::kRegularFile;
}

bool OutputFile::end(bool complete, bool written) {
  // A device or a pipe keeps whatever reached it.
  const bool inPlace = replacement_ ? replacement_->commitIfComplete(complete && written) : written;
  // An incomplete output is not committed, so only the writing counts: end(false, true) returns
  // true.
  return complete ? inPlace : written;
}

}  // namespace plenvik
