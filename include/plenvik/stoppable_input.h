// Opening an input that may be a FIFO so that a stop request is heard while
// the FIFO waits for its writer or for data, from any thread: a signal
// reaches only one thread, and a blocked open() or read() elsewhere would
// never notice it.
#pragma once

#include <cstdio>
#include <functional>

namespace plenvik {

// Opens `path` for reading in binary mode, as fopen(path, "rb") does, but for
// a FIFO on POSIX systems: its open and each of its reads wait in steps of
// at most kStopPollMilliseconds, asking `stopRequested` between them; once
// it says true, the open gives nullptr, or the read fails (ferror) with
// errno EINTR. Other files, and every file where the system has no such
// streams (Windows), are opened as fopen opens them. nullptr, with errno set,
// when the file cannot be opened. Close the stream with fclose.
inline constexpr int kStopPollMilliseconds = 100;
std::FILE* openStoppableInput(const char* path, std::function<bool()> stopRequested);

}  // namespace plenvik
