// The two handlers through which the runtime writes the application's text.
// Neither flushes its stream: standard output is flushed, and checked, when
// the launcher ends, standard error when the process exits.
#pragma once

#include <cstdint>

// Writes `text`, up to its terminator, to standard output in one write and
// returns the number of characters written: 0 once a write to the stream
// has failed. Adds nothing to the text.
std::int32_t printHandler(const char* text);

// Writes `text` to standard error in one write, then a line feed when the text
// is not empty and does not already end in one. Returns the number of
// characters written by both writes (0 for a write after the stream failed).
std::int32_t errorHandler(const char* text);
