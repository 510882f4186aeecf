// An output file written whole or not at all: the writer fills a temporary
// file beside the destination, and only a complete file takes the
// destination's name, in one step. A reader of the destination, another
// program that holds it open, a second run into the same destination, and a
// run that is cut short all see either the earlier file or a new one, whole.
//
// Only regular files are ever created, renamed over or removed, and the only
// file ever removed is the writer's own temporary file: a destination that
// holds a device, a pipe or a folder is refused before anything is created,
// and whatever stands at the destination stays until a commit replaces it.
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
  // lead), under a name that no other run takes. Nothing is created at the
  // destination itself. Nothing when the destination cannot be replaced (see
  // canReplace), holds a file that the process may not write, or a file
  // cannot be created.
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

  // Asks the system to drop its cached pages of the file that a commit would
  // replace (dropCachedPages); the file stays as it is. Called while other
  // work goes on, it spares the commit giving them all back.
  void dropCachedDestination() const;

  // Gives the temporary file the destination's name, replacing what is there
  // when that is still a regular file; the new file takes the owner, group
  // and permissions of the file it replaces, as far as the process may.
  // False when it cannot; the temporary file is then discarded.
  bool commit();

  // Removes the temporary file. Does nothing after a commit or a discard.
  void discard();

  // Where a regular file stood at the destination at create(): asks the
  // system to start writing the temporary file out as far as it is written
  // (startWritingOut). Some file systems (ext4, btrfs) write a file out
  // before it is renamed over another, all in the commit; a writer that
  // calls this after each large piece of writing, on its own thread, spares
  // the commit that work. Drops, too, as many of the replaced file's cached
  // pages as the temporary file holds bytes, where none of them waits to be
  // written (dropCleanCachedPages): the file itself stays as it is. Nothing
  // otherwise, or once committed or discarded.
  void startWritingOut() const;
  // Whether a regular file stood at the destination at create(): only then
  // does writing out early spare the commit anything.
  bool replacesFile() const { return replacesFile_; }

  // How an output ends: commits when `complete`, else discards. Returns
  // whether the new file took the destination's name; what stood there stays
  // as it was when it did not.
  bool commitIfComplete(bool complete);

 private:
  ReplacementFile(std::string destination, std::string temporary, bool replacesFile);

  std::string destination_;
  std::string temporary_;
  bool replacesFile_ = false;  // a regular file stood at the destination
  bool pending_ = true;
};

}  // namespace plenvik
