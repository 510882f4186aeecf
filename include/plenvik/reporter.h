// Where a conversion's messages go: the caller decides, the library never
// writes to a global stream of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plenvik {

// The text that begins every message whose format starts with "%s: ".
extern const char* const programName;

// What a warning is about; each front-end has a word of its own for each kind
// (a MEX warning identifier, a Python warning category).
enum class WarningKind : std::uint8_t {
  kDefinition,  // a definition line read as written but most likely not as meant
  kLineEnd,     // a delimited log that gave nothing for want of CR LF
  kChecksum,    // a binary frame whose checksum byte did not match
};

// Advice of the library that fails nothing: the facts, which each front-end
// turns into its own words with warningMessage.
struct Warning {
  WarningKind kind = WarningKind::kDefinition;
  std::string_view path;  // the file it is about: the definition or the raw log
  std::int64_t line = 0;  // kDefinition: the definition's 1-based line; 0: the whole file
  std::string_view text;  // the finding and what follows from it; no prefix, no line end
};

// The warning as one line without its line end: "plenvik: PATH:LINE:
// warning: TEXT" (kDefinition of a line), "plenvik: PATH: TEXT" (of the
// whole definition), "plenvik: TEXT" (kLineEnd), followed for kLineEnd by
// "; REMEDY reads such logs" when `lineEndRemedy` (the front-end's spelling
// of the LF line end: "--line-end=lf", say) is not empty.
std::string warningMessage(const Warning& warning, std::string_view lineEndRemedy);

// Receives each message as one whole line ending in "\n". Implementations
// decide where the lines go; the library only formats them.
class Reporter {
 public:
  virtual ~Reporter() = default;
  // Open, definition, instrument, layout, read and write errors.
  virtual void error(std::string_view line) = 0;
  // A binary frame whose checksum byte did not match: the module's own line,
  // which front-ends show as a warning of kind kChecksum.
  virtual void checksumMismatch(std::string_view line) = 0;
  // Definition and line end warnings (never kChecksum), of a conversion that
  // goes on. A reporter that does not take them drops them.
  virtual void warning(const Warning& /*warning*/) {}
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
