/*
 * Brings the component up in two steps, mclmcrInitialize and then instance creation from
 * componentData, and takes it down again, with the caller's handle as the only record of whether
 * an instance exists.
 */
#include "component.h"

#include "component_data.h"
#include "output_handlers.h"

bool initializeComponent(RuntimeInstanceHandle& instance, RuntimeOutputHandler errorHandler,
                         RuntimeOutputHandler printHandler) {
  if (instance != nullptr) {
    return true;
  }
  if (!mclmcrInitialize()) {
    return false;
  }
  const ComponentData& data = componentData;
  // Both handlers have the same type, so the compiler would not notice them swapped: the error
  // handler goes first.
  return mclInitializeComponentInstance(
      &instance, data.publicKeyText, data.componentName, data.componentPrefix,
      data.applicationKeyText, data.pathList.entries, data.pathList.count,
      data.firstExtraList.entries, data.firstExtraList.count, data.secondExtraList.entries,
      data.secondExtraList.count, 1, 0, 0, 0, errorHandler, printHandler);
}

bool initializeComponent(RuntimeInstanceHandle& instance) {
  return initializeComponent(instance, errorHandler, printHandler);
}

void terminateComponent(RuntimeInstanceHandle& instance) {
  if (instance != nullptr) {
    mclTerminateInstance(&instance);
  }
}
