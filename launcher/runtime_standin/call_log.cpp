/*
 * Builds one log line in memory and appends it to the log file. The constructor puts down the
 * operation name, each argument method adds a blank and one rendered value and returns the line
 * for chaining, and append writes out the result. A line that is never appended leaves no trace.
 */
#include "call_log.h"

#include "standin_settings.h"

#include <cstdio>
#include <memory>

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so fclose never receives the null of a
// failed fopen.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool isPrintableAscii(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E; }

}  // namespace

CallLine::CallLine(std::string_view operation) : line_(operation) {}

void CallLine::beginArgument() { line_ += ' '; }

void CallLine::appendQuoted(std::string_view value) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  line_ += '"';
  for (const char character : value) {
    // A plain char may be signed: 0xC3 would then be negative, and its shifted value would index
    // outside kHexDigits.
    const auto byte = static_cast<unsigned char>(character);
    if (character == '"' || character == '\\') {
      line_ += '\\';
      line_ += character;
    } else if (isPrintableAscii(byte)) {
      line_ += character;
    } else {
      line_ += "\\x";
      line_ += kHexDigits[byte >> 4];
      line_ += kHexDigits[byte & 0x0F];
    }
  }
  line_ += '"';
}

CallLine& CallLine::text(const char* value) {
  beginArgument();
  if (value == nullptr) {
    line_ += "null";
  } else {
    appendQuoted(value);
  }
  return *this;
}

CallLine& CallLine::keyText(const char* value) {
  beginArgument();
  if (value == nullptr) {
    line_ += "null";
  } else {
    line_ += "key(" + std::to_string(std::string_view(value).size()) + ")";
  }
  return *this;
}

CallLine& CallLine::list(const char* const* entries, std::size_t count) {
  beginArgument();
  if (entries == nullptr) {
    line_ += "null";
    return *this;
  }
  // Two entries a and b give [2: "a", "b"]; with a count of 0 the loop adds nothing and [0]
  // remains.
  line_ += '[' + std::to_string(count);
  for (std::size_t index = 0; index < count; ++index) {
    line_ += index == 0 ? ": " : ", ";
    if (entries[index] == nullptr) {
      line_ += "null";
    } else {
      appendQuoted(entries[index]);
    }
  }
  line_ += ']';
  return *this;
}

CallLine& CallLine::integer(std::int64_t value) {
  beginArgument();
  line_ += std::to_string(value);
  return *this;
}

CallLine& CallLine::word(std::string_view token) {
  beginArgument();
  line_ += token;
  return *this;
}

void CallLine::append() const {
  const std::string path = logFilePath();
  if (path.empty()) {
    return;
  }
  // Opened per line so that every line is on disk even if the process dies.
  const File file(std::fopen(path.c_str(), "ab"));
  if (!file) {
    std::fprintf(stderr, "mclmcrrt71 stand-in: cannot append to %s\n", path.c_str());
    return;
  }
  // The file is opened in binary mode, so the line feed stays a single byte on Windows as well.
  const std::string terminated = line_ + '\n';
  std::fwrite(terminated.data(), 1, terminated.size(), file.get());
}
