// The one runtime component instance of the process, whose handle the caller
// owns: null until initializeComponent creates the instance.
#pragma once

#include "runtime_api.h"

// Creates the component instance from componentData into `instance` unless it
// already holds one. Returns true when the instance exists afterwards. A
// second call returns true without touching the runtime.
bool initializeComponent(RuntimeInstanceHandle& instance, RuntimeOutputHandler errorHandler,
                         RuntimeOutputHandler printHandler);

// The form that the launcher uses: errorHandler and printHandler from
// output_handlers.h.
bool initializeComponent(RuntimeInstanceHandle& instance);

// Ends the component instance if one was created; otherwise does nothing.
void terminateComponent(RuntimeInstanceHandle& instance);
