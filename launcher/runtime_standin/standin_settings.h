// The environment variables through which tests and users steer the stand-in
// runtime. Each is read when it is needed, so a value never goes stale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// MCLSTANDIN_LOG: the file to which every call is appended; empty for none.
std::string logFilePath();

// MCLSTANDIN_FAIL: true when it names `operation`, which must then fail.
bool isMadeToFail(std::string_view operation);

// MCLSTANDIN_MAIN_STATUS: the status that mclMain returns; 0 when unset.
// A value that is not a decimal int is reported on standard error and gives 0.
int mainStatus();

// MCLSTANDIN_PRINT and MCLSTANDIN_ERROR: the texts that mclMain hands to the
// print and error handler; nothing when unset (an empty value is a text).
std::optional<std::string> printText();
std::optional<std::string> errorText();
