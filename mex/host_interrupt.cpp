#include "host_interrupt.h"

#if defined(PLENVIK_MEX_HOST_OCTAVE)
// Octave's signal handler counts each Ctrl-C in octave_interrupt_state
// (greater than 0 while one is pending); reading it is all a function that
// must not throw Octave's interrupt exception through its own code can do.
#include "quit.h"
#elif defined(PLENVIK_MEX_HOST_MATLAB_LIBUT)
// MATLAB's own way for MEX functions to see Ctrl-C, from its libut; it is not
// in MATLAB's published headers, so it is declared here.
extern "C" bool utIsInterruptPending();
#endif

#if defined(PLENVIK_MEX_HOST_OCTAVE) && !defined(_WIN32)
#define PLENVIK_WATCH_TERMINATION 1
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#endif

namespace plenvik {

bool hostInterruptPending() {
#if defined(PLENVIK_MEX_HOST_OCTAVE)
  return octave_interrupt_state > 0;
#elif defined(PLENVIK_MEX_HOST_MATLAB_LIBUT)
  return utIsInterruptPending();
#else
  return false;
#endif
}

#if defined(PLENVIK_WATCH_TERMINATION)

namespace {

volatile std::sig_atomic_t terminationCaught = 0;
// Set on the function's thread alone.
bool terminationHandedBack = false;

// How long Octave's watcher thread may take to note a request handed back.
constexpr int kNoticeSteps = 200;
constexpr useconds_t kNoticeStepMicroseconds = 10'000;

extern "C" void catchTermination(int /*signal*/) { terminationCaught = 1; }

}  // namespace

// Octave blocks SIGTERM in its threads and takes it in a watcher thread of
// its own, which only notes it for the interpreter's next look: a function
// that runs long never learns of it. The watch lets the signal reach this
// thread (and the threads it starts) and notes it here; given back, it is
// blocked here again and goes to Octave's watcher, as if it came now.
struct HostTerminationWatch::Saved {
  struct sigaction action;
  sigset_t mask;
};

HostTerminationWatch::HostTerminationWatch() : saved_(new Saved{}) {
  terminationCaught = 0;
  struct sigaction catching {};
  catching.sa_handler = catchTermination;
  sigemptyset(&catching.sa_mask);
  catching.sa_flags = 0;  // a read that blocks is interrupted, not restarted
  sigaction(SIGTERM, &catching, &saved_->action);
  if (saved_->action.sa_handler == SIG_IGN) {
    // Octave was started with SIGTERM ignored, and so it stays.
    sigaction(SIGTERM, &saved_->action, nullptr);
  }
  sigset_t termination;
  sigemptyset(&termination);
  sigaddset(&termination, SIGTERM);
  pthread_sigmask(SIG_UNBLOCK, &termination, &saved_->mask);
}

HostTerminationWatch::~HostTerminationWatch() {
  pthread_sigmask(SIG_SETMASK, &saved_->mask, nullptr);
  sigaction(SIGTERM, &saved_->action, nullptr);
  delete saved_;
  if (terminationCaught != 0) {
    terminationCaught = 0;
    terminationHandedBack = true;
    kill(getpid(), SIGTERM);
  }
}

void actOnHandedBackTermination() {
  if (!terminationHandedBack) return;
  terminationHandedBack = false;
  for (int step = 0; step < kNoticeSteps && octave_signal_caught == 0; ++step) {
    usleep(kNoticeStepMicroseconds);
  }
  octave_quit();
}

bool hostStopRequested() { return hostInterruptPending() || terminationCaught != 0; }

#else

struct HostTerminationWatch::Saved {};
HostTerminationWatch::HostTerminationWatch() : saved_(nullptr) {}
HostTerminationWatch::~HostTerminationWatch() = default;
void actOnHandedBackTermination() {}
bool hostStopRequested() { return hostInterruptPending(); }

#endif

}  // namespace plenvik
