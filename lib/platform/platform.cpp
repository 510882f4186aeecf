// The parts of platform.h that are the same on every operating system; the
// rest is in platform_posix.cpp and platform_windows.cpp, of which the build
// compiles the one of its target.
#include "plenvik/platform.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/platform_shared.h"

namespace plenvik {

namespace {

// A suffix that no other file beside `path` is likely to have: the process,
// the time and a count mixed, in letters and digits. Whether the name is
// free is for creating the file to tell.
std::string partialSuffix(std::uint64_t process) {
  static std::atomic<std::uint64_t> count{0};
  std::uint64_t mixed =
      process * 0x9E3779B97F4A7C15u ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (count.fetch_add(1) * 0xBF58476D1CE4E5B9u);
  constexpr std::string_view kDigits = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix = ".partial-";
  for (int i = 0; i < 6; ++i) {
    suffix += kDigits[mixed % kDigits.size()];
    mixed /= kDigits.size();
  }
  return suffix;
}

}  // namespace

std::optional<std::string> createWithFreshName(const char* path, std::uint64_t process,
                                               bool (*create)(const std::string& name,
                                                              bool& taken)) {
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = std::string(path) + partialSuffix(process);
    bool taken = false;
    if (create(name, taken)) return name;
    if (!taken) return std::nullopt;
  }
  return std::nullopt;
}

std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

int caughtStopSignal() { return caughtSignal.load(); }

}  // namespace plenvik
