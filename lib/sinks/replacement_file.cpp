/*
 * Replaces a file by way of a temporary one beside it. create() settles the target, reserving the
 * name with an empty file where nothing exists; then commit() puts the temporary file in its
 * place, or discard() cleans up. pending_ holds while the temporary file awaits one of the two, so
 * neither acts twice, and the destructor discards what was not committed.
 */
#include "plenvik/replacement_file.h"

#include <utility>

#include "plenvik/platform.h"

namespace plenvik {

bool ReplacementFile::canReplace(const char* destination) {
  const std::optional<std::string> target = replacementTarget(destination);
  return target && kindOfPath(target->c_str()) != PathKind::kOther;
}

std::optional<ReplacementFile> ReplacementFile::create(const char* destination) {
  std::optional<std::string> target = replacementTarget(destination);
  if (!target) return std::nullopt;
  const PathKind kind = kindOfPath(target->c_str());
  if (kind == PathKind::kOther) return std::nullopt;
  const bool reserved = kind == PathKind::kNothing && createEmptyFile(target->c_str());
  if (kind == PathKind::kNothing && !reserved) return std::nullopt;
  std::optional<std::string> temporary = createFileBeside(target->c_str());
  if (!temporary) {
    // Takes back the empty file made above, so that a failed create() leaves nothing new at the
    // target.
    if (reserved) removeRegularFile(target->c_str());
    return std::nullopt;
  }
  // The new file is read by whoever could read the old one, as when it was
  // emptied and written again.
  if (!reserved) copyPermissions(target->c_str(), temporary->c_str());
  return ReplacementFile(std::move(*target), std::move(*temporary), reserved);
}

ReplacementFile::ReplacementFile(std::string destination, std::string temporary,
                                 bool reservedDestination)
    : destination_(std::move(destination)),
      temporary_(std::move(temporary)),
      reservedDestination_(reservedDestination) {}

// The source stops being pending, so its destructor does not remove the temporary file that now
// belongs to this object.
ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : destination_(std::move(other.destination_)),
      temporary_(std::move(other.temporary_)),
      reservedDestination_(other.reservedDestination_),
      pending_(std::exchange(other.pending_, false)) {}

ReplacementFile::~ReplacementFile() { discard(); }

bool ReplacementFile::commit() {
  if (!pending_) return false;
  // Something other than a regular file may have taken the destination's
  // place since create(): it is neither replaced nor removed.
  if (kindOfPath(destination_.c_str()) == PathKind::kOther ||
      !replaceFile(temporary_.c_str(), destination_.c_str())) {
    discard();
    return false;
  }
  pending_ = false;
  return true;
}

// Must not follow a successful commit(): a second commit() returns false, and the new file would
// then be removed as if it had failed.
bool ReplacementFile::commitOrRemove(bool complete) {
  if (complete && commit()) return true;
  discard();
  // discard() keeps an older file at the destination; here that one goes too.
  removeRegularFile(destination_.c_str());
  return false;
}

void ReplacementFile::discard() {
  if (!pending_) return;
  pending_ = false;
  removeRegularFile(temporary_.c_str());
  // The reserved file goes only while it is still empty. If something else has written 10 bytes to
  // it since create(), the size is not 0 and it stays.
  if (reservedDestination_ && sizeOfFile(destination_.c_str()) == 0) {
    removeRegularFile(destination_.c_str());
  }
}

}  // namespace plenvik
