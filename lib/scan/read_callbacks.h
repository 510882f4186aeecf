// What a converter tells its caller, and asks it, while it reads the raw log.
#pragma once

#include <cstdint>
#include <functional>

namespace plenvik {

struct ReadCallbacks {
  // When set, told the number of bytes read so far after each read.
  std::function<void(std::uint64_t bytesRead)> onBytesRead;
  // When set, asked after each read, also after one that failed or found the
  // log's end; once it answers true, reading stops as a failed read does. It
  // may be asked from any thread of the conversion, one call at a time.
  std::function<bool()> stopRequested;
};

}  // namespace plenvik
