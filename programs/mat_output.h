// The MAT-file output of the command line, loaded only when it is asked for.
#pragma once

#include <string>

#include "sink_factory.h"

namespace plenvik::cli {

// Loads the module that writes MAT-files (it lies beside the program) and
// returns its sink factory; the module stays loaded until the process ends.
// Returns an empty factory and sets `why` when this build has no MAT-file
// output or the module cannot be loaded.
SinkFactory loadMatOutput(std::string& why);

}  // namespace plenvik::cli
