#include "plenvik/stoppable_input.h"

#if defined(__GLIBC__)
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>
#endif

namespace plenvik {

#if defined(__GLIBC__)

namespace {

struct FifoInput {
  int descriptor;
  std::function<bool()> stopRequested;
};

// Waits for data or the writer's end, asking for a stop between waits. The
// FIFO was opened without waiting for a writer: until one comes, poll()
// reports nothing (Linux reports the hang-up only of a writer that was
// there), so a read is tried only once poll() answers.
ssize_t readFifo(void* cookie, char* buffer, std::size_t size) {
  auto* const input = static_cast<FifoInput*>(cookie);
  for (;;) {
    if (input->stopRequested()) {
      errno = EINTR;
      return -1;
    }
    pollfd ready{input->descriptor, POLLIN, 0};
    const int answered = ::poll(&ready, 1, kStopPollMilliseconds);
    if (answered < 0 && errno != EINTR) return -1;
    if (answered <= 0) continue;
    const ssize_t got = ::read(input->descriptor, buffer, size);
    if (got >= 0) return got;
    if (errno != EAGAIN && errno != EINTR) return -1;
  }
}

int closeFifo(void* cookie) {
  const std::unique_ptr<FifoInput> input(static_cast<FifoInput*>(cookie));
  return ::close(input->descriptor);
}

}  // namespace

std::FILE* openStoppableInput(const char* path, std::function<bool()> stopRequested) {
  if (!stopRequested) return std::fopen(path, "rb");
  // Without O_NONBLOCK the open of a FIFO would wait for a writer unheard.
  const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    ::close(descriptor);
    return nullptr;
  }
  if (!S_ISFIFO(status.st_mode)) {
    // Reads of a terminal or a device block as fopen's would.
    const int flags = ::fcntl(descriptor, F_GETFL);
    std::FILE* const stream = flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0
                                  ? nullptr
                                  : ::fdopen(descriptor, "rb");
    if (stream == nullptr) ::close(descriptor);
    return stream;
  }
  auto input = std::make_unique<FifoInput>(FifoInput{descriptor, std::move(stopRequested)});
  const cookie_io_functions_t functions{readFifo, nullptr, nullptr, closeFifo};
  std::FILE* const stream = ::fopencookie(input.get(), "rb", functions);
  if (stream == nullptr) {
    ::close(descriptor);
    return nullptr;
  }
  input.release();  // closeFifo owns it now
  return stream;
}

#else

std::FILE* openStoppableInput(const char* path, std::function<bool()> /*stopRequested*/) {
  return std::fopen(path, "rb");
}

#endif

}  // namespace plenvik
