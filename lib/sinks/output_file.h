// The file that a sink writes at a path, opened and ended one way for every
// output: a regular file, or nothing yet, is written beside the path and takes
// its name only when the output is whole (ReplacementFile); a device or a
// pipe, where the sink allows one, is written in place.
#pragma once

#include <optional>
#include <string>

#include "plenvik/platform.h"
#include "plenvik/replacement_file.h"

namespace plenvik {

class OutputFile {
 public:
  // Starts the output at `path`; nothing when the path holds something other
  // than a regular file (unless `inPlaceElsewhere`: then anything that is not
  // a regular file is written in place) or the temporary file cannot be
  // created. Creates nothing at the path itself. An output dropped before
  // end() leaves the path as it was.
  static std::optional<OutputFile> open(const char* path, bool inPlaceElsewhere);

  // Where the sink writes; whatever it creates there is the new output.
  const std::string& writePath() const;

  // The earlier file at the path, which a whole output replaces, dropped from
  // the system's memory (ReplacementFile::dropCachedDestination); nothing for
  // an output written in place.
  void dropCachedEarlierFile() const {
    if (replacement_) replacement_->dropCachedDestination();
  }

  // Ends the output written there: when `complete` and `written`, the file
  // takes the path's name; otherwise a file written beside the path is
  // removed and the path keeps what it held. Returns whether the output came
  // out as asked: a complete one written and in place, an incomplete one
  // written as far as it went.
  bool end(bool complete, bool written);

  // Asks the system to start writing out what a file written beside the
  // path holds so far, where it will replace a file
  // (ReplacementFile::startWritingOut); nothing for an output written in
  // place. Safe on the thread that writes the file while no other thread
  // ends the output.
  void startWritingOut() const {
    if (replacement_) replacement_->startWritingOut();
  }
  // For a sink whose file was opened by truncating it (fopen's "wb", or a
  // library's create): the file written beside the path settled
  // (settleTruncatedFile), so that its close does not write all of it out;
  // nothing for an output written in place. Safe on the thread that writes
  // the file while no other thread ends the output.
  void settleTruncation() const {
    if (replacement_) settleTruncatedFile(replacement_->temporaryPath().c_str());
  }
  // Whether the output will replace a regular file: where a sink writes its
  // file out early only then (ReplacementFile::replacesFile).
  bool replacesFile() const { return replacement_ && replacement_->replacesFile(); }

 private:
  explicit OutputFile(std::string path) : path_(std::move(path)) {}
  explicit OutputFile(ReplacementFile replacement) : replacement_(std::move(replacement)) {}

  std::string path_;  // written in place; empty with a replacement
  std::optional<ReplacementFile> replacement_;
};

}  // namespace plenvik
