// The one runtime component instance of the process.
#pragma once

#include "runtime_api.h"

// Creates the component instance from componentData unless it already exists.
// Returns true when the instance exists afterwards. A second call returns true
// without touching the runtime.
bool initializeComponent(RuntimeOutputHandler errorHandler, RuntimeOutputHandler printHandler);

// The form that the launcher uses: errorHandler and printHandler from
// output_handlers.h.
bool initializeComponent();

// Ends the component instance if one was created; otherwise does nothing.
void terminateComponent();

// The handle of the component instance; null until initializeComponent succeeds.
RuntimeInstanceHandle componentInstance();
