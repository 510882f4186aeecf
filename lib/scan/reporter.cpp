/*
 * Turns printf-style arguments and Warning values into lines of text. The two report functions
 * format first and then hand the finished line to different methods of the Reporter, so a reporter
 * gets text and no format. warningMessage builds its string and returns it, and reports nothing
 * itself.
 */
#include "plenvik/reporter.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace plenvik {

const char* const programName = "plenvik";

namespace {

// Most lines fit the stack buffer; a long path gets a line of its own size.
std::string formatLine(const char* format, std::va_list arguments) {
  char small[512];
  std::va_list copy;
  // The first vsnprintf uses up the list it reads, so it gets a copy and `arguments` stays fresh
  // for a second pass.
  va_copy(copy, arguments);
  const int length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) return std::string();
  // The length leaves out the closing zero: 511 characters still fit, 512 need the second pass.
  if (static_cast<std::size_t>(length) < sizeof small)
    return std::string(small, static_cast<std::size_t>(length));
  // One byte more for the zero that vsnprintf writes; pop_back drops it again.
  std::string line(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(line.data(), line.size(), format, arguments);
  line.pop_back();
  return line;
}

}  // namespace

void reportError(Reporter& reporter, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const std::string line = formatLine(format, arguments);
  va_end(arguments);
  reporter.error(line);
}

void reportChecksumMismatch(Reporter& reporter, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const std::string line = formatLine(format, arguments);
  va_end(arguments);
  reporter.checksumMismatch(line);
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
