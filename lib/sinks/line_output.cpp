/*
 * Copies the lines into reserved room, then commits exactly that many bytes.
 */
#include <cstring>

#include "plenvik/frame_sink.h"

namespace plenvik {

void LineOutput::write(std::string_view lines) {
  if (lines.empty()) return;
  std::memcpy(reserve(lines.size()), lines.data(), lines.size());
  commit(lines.size());
}

}  // namespace plenvik
