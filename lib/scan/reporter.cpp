#include "plenvik/reporter.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

namespace plenvik {

const char* const programName = "plenvik";

namespace {

// Most lines fit the stack buffer, and reach the reporter from there, with
// no allocation (a log may give a checksum message per frame); a long path
// gets a line of its own size.
template <typename Deliver>
void deliverLine(const char* format, std::va_list arguments, Deliver deliver) {
  char small[512];
  std::va_list copy;
  va_copy(copy, arguments);
  const int length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) {
    deliver(std::string_view());
    return;
  }
  if (static_cast<std::size_t>(length) < sizeof small) {
    deliver(std::string_view(small, static_cast<std::size_t>(length)));
    return;
  }
  std::string line(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(line.data(), line.size(), format, arguments);
  line.pop_back();
  deliver(std::string_view(line));
}

}  // namespace

void reportError(Reporter& reporter, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  deliverLine(format, arguments, [&](std::string_view line) { reporter.error(line); });
  va_end(arguments);
}

void reportChecksumMismatch(Reporter& reporter, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  deliverLine(format, arguments, [&](std::string_view line) { reporter.checksumMismatch(line); });
  va_end(arguments);
}

std::string warningMessage(const Warning& warning, std::string_view lineEndRemedy) {
  // Appended piece by piece: GCC 12 sees overlapping copies in a chain of +.
  std::string message;
  message.append(programName).append(": ");
  if (warning.kind == WarningKind::kLineEnd) {
    message.append(warning.text);
    if (!lineEndRemedy.empty())
      message.append("; ").append(lineEndRemedy).append(" reads such logs");
    return message;
  }
  if (!warning.path.empty()) {
    message.append(warning.path);
    if (warning.line > 0)
      message.append(":").append(std::to_string(warning.line)).append(": warning");
    message.append(": ");
  }
  message.append(warning.text);
  return message;
}

}  // namespace plenvik
