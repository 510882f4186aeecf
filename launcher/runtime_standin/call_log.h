// The call log of the stand-in runtime: one line per call, appended to the
// file named by MCLSTANDIN_LOG. The line format is described in
// launcher/README.md; tests compare whole lines, so it must stay exact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CallLine {
 public:
  explicit CallLine(std::string_view operation);

  // A text in double quotes; `"` and `\` are escaped with `\`, and every
  // byte outside printable ASCII is written as \xHH. A null text is `null`.
  CallLine& text(const char* value);

  // A key text is never written: only `key(N)`, N its length, or `null`.
  CallLine& keyText(const char* value);

  // `[N]` for no entries, else `[N: e1, e2, ...]` with the first N entries
  // written as texts.
  CallLine& list(const char* const* entries, std::size_t count);

  CallLine& integer(std::int64_t value);

  // A token written as given, for values the caller renders itself.
  CallLine& word(std::string_view token);

  // Appends the line and a line feed to the log file, if there is one.
  void append() const;

 private:
  void beginArgument();
  void appendQuoted(std::string_view value);

  std::string line_;
};
