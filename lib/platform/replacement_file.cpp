#include "plenvik/replacement_file.h"

#include <cstdint>
#include <filesystem>
#include <utility>

#include "plenvik/platform.h"

namespace plenvik {

namespace {

// Where a replacement for `destination` goes; nothing for a path that names
// no file ("", "folder/"), whose temporary file would land elsewhere.
std::optional<std::string> replaceableTarget(const char* destination) {
  std::optional<std::string> target = replacementTarget(destination);
  if (!target || !std::filesystem::path(*target).has_filename() ||
      kindOfPath(target->c_str()) == PathKind::kOther) {
    return std::nullopt;
  }
  return target;
}

}  // namespace

bool ReplacementFile::canReplace(const char* destination) {
  return replaceableTarget(destination).has_value();
}

std::optional<ReplacementFile> ReplacementFile::create(const char* destination) {
  std::optional<std::string> target = replaceableTarget(destination);
  // Renaming over a file that the process may not write would pass by the
  // protection its owner gave it.
  const bool replacesFile = target && kindOfPath(target->c_str()) == PathKind::kRegularFile;
  if (!target || (replacesFile && !mayWriteFile(target->c_str()))) return std::nullopt;
  std::optional<std::string> temporary = createFileBeside(target->c_str());
  if (!temporary) return std::nullopt;
  return ReplacementFile(std::move(*target), std::move(*temporary), replacesFile);
}

ReplacementFile::ReplacementFile(std::string destination, std::string temporary, bool replacesFile)
    : destination_(std::move(destination)),
      temporary_(std::move(temporary)),
      replacesFile_(replacesFile) {}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : destination_(std::move(other.destination_)),
      temporary_(std::move(other.temporary_)),
      replacesFile_(other.replacesFile_),
      pending_(std::exchange(other.pending_, false)) {}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::dropCachedDestination() const {
  if (pending_) dropCachedPages(destination_.c_str());
}

bool ReplacementFile::commit() {
  if (!pending_) return false;
  // Something other than a regular file may have taken the destination's
  // place since create(): it is neither replaced nor removed.
  const PathKind kind = kindOfPath(destination_.c_str());
  if (kind == PathKind::kOther) {
    discard();
    return false;
  }
  // Whoever owned and could read the old file owns and reads the new one, as
  // when it was emptied and written again.
  if (kind == PathKind::kRegularFile) {
    copyOwnerAndPermissions(destination_.c_str(), temporary_.c_str());
  }
  if (!replaceFile(temporary_.c_str(), destination_.c_str())) {
    discard();
    return false;
  }
  pending_ = false;
  return true;
}

bool ReplacementFile::commitIfComplete(bool complete) {
  if (complete) return commit();
  discard();
  return false;
}

void ReplacementFile::startWritingOut() const {
  if (!pending_ || !replacesFile_) return;
  const std::uint64_t written = plenvik::startWritingOut(temporary_.c_str());
  // As much of the earlier file goes from the cache as the new one has taken:
  // the new one's next pages reuse that memory at once, memory that the
  // system has in hand. Left to the commit, the earlier file's pages come
  // free only after the new one took as many again, from memory that a
  // virtual machine may have handed back to its host meanwhile, each page
  // then costly to take again.
  dropCleanCachedPages(destination_.c_str(), written);
}

void ReplacementFile::discard() {
  if (!pending_) return;
  pending_ = false;
  removeRegularFile(temporary_.c_str());
}

}  // namespace plenvik
