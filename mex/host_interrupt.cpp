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

}  // namespace plenvik
