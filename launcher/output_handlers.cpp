#include "output_handlers.h"

#include <cstdio>
#include <string_view>

namespace {

// What was written: nothing counts once the stream has failed, since the
// bytes it took may never reach the file (they are lost with the failed
// buffer), and the runtime must not take them as written.
std::size_t writeText(std::FILE* stream, std::string_view text) {
  const std::size_t written = std::fwrite(text.data(), 1, text.size(), stream);
  return std::ferror(stream) != 0 ? 0 : written;
}

}  // namespace

std::int32_t printHandler(const char* text) {
  return static_cast<std::int32_t>(writeText(stdout, text));
}

std::int32_t errorHandler(const char* text) {
  const std::string_view message = text;
  std::size_t written = writeText(stderr, message);
  if (!message.empty() && message.back() != '\n') {
    written += writeText(stderr, "\n");
  }
  return static_cast<std::int32_t>(written);
}
