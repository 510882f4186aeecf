// A typed output (a MAT-file, say) written whole or not at all: the writer
// fills a temporary file beside the destination, and only a complete file
// takes the destination's name, in one step. A reader of the destination,
// another program that holds it open, and a run that is cut short all see
// either the earlier file or the new one, whole.
//
// Only regular files are ever created, renamed over or removed: a destination
// that holds a device, a pipe or a folder is refused before anything is
// created.
#pragma once

#include <optional>
#include <string>

namespace plenvik {

class ReplacementFile {
 public:
  // Whether a replacement can be written for `destination`: nothing is there
  // yet, or a regular file (also at the end of symbolic links).
  static bool canReplace(const char* destination);

  // Creates an empty temporary file beside `destination` (where its links
  // lead), with the permissions of the file there, if any. When nothing is at
  // the destination yet, an empty file is created there too, so that its name
  // is taken, and shows as the output, from the start. Nothing when the
  // destination cannot be replaced (see canReplace) or a file cannot be
  // created.
  static std::optional<ReplacementFile> create(const char* destination);

  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&&) = delete;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  // Discards the temporary file unless it was committed.
  ~ReplacementFile();

  // Where the writer writes; whatever it creates there is the new file.
  const std::string& temporaryPath() const { return temporary_; }
  // The file that a commit replaces.
  const std::string& destination() const { return destination_; }

  // Gives the temporary file the destination's name, replacing what is there
  // when that is still a regular file. False when it cannot; the temporary
  // file is then discarded.
  bool commit();

  // Removes the temporary file, and the empty file that create() put at the
  // destination. Does nothing after a commit or a discard.
  void discard();

  // How a typed output ends: commits when `complete`; otherwise, or when the
  // commit fails, discards and also removes a regular file at the
  // destination, so that no earlier run's file passes for this run's.
  // Returns whether the new file took the destination's name.
  bool commitOrRemove(bool complete);

 private:
  ReplacementFile(std::string destination, std::string temporary, bool reservedDestination);

  std::string destination_;
  std::string temporary_;
  bool reservedDestination_;
  bool pending_ = true;
};

}  // namespace plenvik
