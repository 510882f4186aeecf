// Whether the user has asked the MEX host to interrupt the running function,
// or the system has asked the host to end.
#pragma once

namespace plenvik {

// True once Ctrl-C was pressed in Octave or MATLAB while the function runs.
// Only looks: the interrupt stays pending, so that the host acts on it as
// usual once the function returns. Always false where the build found no way
// to ask (a MATLAB installation without libut).
bool hostInterruptPending();

// While one lives, a termination request (SIGTERM), which Octave honours by
// ending itself once the running function returns, is caught for the
// function instead: hostStopRequested() then says true, and the destructor
// hands the request back to the host, which ends as it would have. Where the
// host is not Octave on a POSIX system it does nothing. Create it on the
// thread that runs the function, around the conversion alone (never across
// a MEX error, which leaves the function at once), one at a time.
class HostTerminationWatch {
 public:
  HostTerminationWatch();
  ~HostTerminationWatch();
  HostTerminationWatch(const HostTerminationWatch&) = delete;
  HostTerminationWatch& operator=(const HostTerminationWatch&) = delete;

 private:
  struct Saved;
  Saved* saved_;
};

// After a HostTerminationWatch that caught a termination request: lets the
// host act on the request now, once its watcher thread has noted it. Else
// Octave might forget it (its error recovery, after a MEX error, clears
// pending signals) or not look before it waits at its prompt for input.
// Octave then ends; does nothing when no request was handed back.
void actOnHandedBackTermination();

// hostInterruptPending(), or a termination request caught by the
// HostTerminationWatch that lives: the conversion's stop request.
bool hostStopRequested();

}  // namespace plenvik
