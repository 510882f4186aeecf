// The earlier file at a typed output's path, made ready for its replacement
// while the program does its serial start.
#pragma once

#include <string>
#include <thread>

namespace plenvik::cli {

// Renaming the new file over a large earlier one makes the system give back
// every page it keeps of the earlier file, in that one step, after the last
// of the conversion. Started at once on a thread of its own, this asks for
// those pages to be dropped while the main thread loads the typed module
// (dropCachedPages): the earlier file itself stays as it is, whether the
// conversion then replaces it, fails or is refused. Nothing is asked where
// `path` holds no regular file, or a small one, whose pages cost its rename
// little. The thread ends on its own; destruction waits for it.
class EarlierOutputDrop {
 public:
  explicit EarlierOutputDrop(const std::string& path);
  ~EarlierOutputDrop();
  EarlierOutputDrop(const EarlierOutputDrop&) = delete;
  EarlierOutputDrop& operator=(const EarlierOutputDrop&) = delete;

  // Whether the pages are being (or were) dropped, for tests.
  bool started() const { return thread_.joinable(); }

 private:
  std::thread thread_;
};

}  // namespace plenvik::cli
