// Where a conversion's messages go: the caller decides, the library never
// writes to a global stream of its own.
#pragma once

#include <string_view>

namespace plenvik {

// The text that begins every message whose format starts with "%s: ".
extern const char* const programName;

// Receives each message as one whole line ending in "\n". Implementations
// decide where the lines go; the library only formats them.
class Reporter {
 public:
  virtual ~Reporter() = default;
  // Open, definition, instrument, layout, read and write errors.
  virtual void error(std::string_view line) = 0;
  // A binary frame whose checksum byte did not match.
  virtual void checksumMismatch(std::string_view line) = 0;
};

// Formats like printf and hands the line to reporter.error(). The format is
// always a literal of the module; paths and other outside texts are passed as
// arguments, never as the format.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void reportError(Reporter& reporter, const char* format, ...);

// The same for reporter.checksumMismatch().
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void reportChecksumMismatch(Reporter& reporter, const char* format, ...);

// Drops every message: for callers that learn what they need from the result.
class SilentReporter final : public Reporter {
 public:
  void error(std::string_view) override {}
  void checksumMismatch(std::string_view) override {}
};

}  // namespace plenvik
