// Whether the user has asked the MEX host to interrupt the running function.
#pragma once

namespace plenvik {

// True once Ctrl-C was pressed in Octave or MATLAB while the function runs.
// Only looks: the interrupt stays pending, so that the host acts on it as
// usual once the function returns. Always false where the build found no way
// to ask (a MATLAB installation without libut).
bool hostInterruptPending();

}  // namespace plenvik
