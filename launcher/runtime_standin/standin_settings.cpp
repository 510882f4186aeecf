#include "standin_settings.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

}  // namespace

std::string logFilePath() { return variable("MCLSTANDIN_LOG").value_or(""); }

bool isMadeToFail(std::string_view operation) {
  const std::optional<std::string> failing = variable("MCLSTANDIN_FAIL");
  // The whole value is compared, so one setting can make just one operation fail.
  return failing && *failing == operation;
}

int mainStatus() {
  const std::optional<std::string> text = variable("MCLSTANDIN_MAIN_STATUS");
  if (!text) {
    return 0;
  }
  int status = 0;
  const char* const end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, status);
  // from_chars stops at the first character it cannot use: "42x" leaves stop short of end, and a
  // number too large for int sets error.
  if (text->empty() || error != std::errc() || stop != end) {
    std::fprintf(stderr,
                 "mclmcrrt71 stand-in: MCLSTANDIN_MAIN_STATUS \"%s\" is not an integer; using 0\n",
                 text->c_str());
    return 0;
  }
  return status;
}

std::optional<std::string> printText() { return variable("MCLSTANDIN_PRINT"); }

std::optional<std::string> errorText() { return variable("MCLSTANDIN_ERROR"); }
