#include "earlier_output.h"

#include <cstdint>
#include <exception>

#include "plenvik/platform.h"

namespace plenvik::cli {

namespace {

// As the text sink judges it: below this an earlier file's pages cost its
// rename less than a thread's start.
constexpr std::uint64_t kDropFilesFrom = std::uint64_t{4} << 20;

}  // namespace

EarlierOutputDrop::EarlierOutputDrop(const std::string& path) {
  if (sizeOfFile(path.c_str()).value_or(0) < kDropFilesFrom) return;
  try {
    thread_ = std::thread([path] { dropCachedPages(path.c_str()); });
  } catch (const std::exception&) {
    // No thread or memory to spare: the rename gives the pages back, as it would.
  }
}

EarlierOutputDrop::~EarlierOutputDrop() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace plenvik::cli
