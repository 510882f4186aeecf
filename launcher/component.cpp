#include "component.h"

#include "component_data.h"
#include "output_handlers.h"

namespace {

// Stays set once created, even after termination, so that a late
// initializeComponent never creates a second instance.
RuntimeInstanceHandle instance = nullptr;

}  // namespace

bool initializeComponent(RuntimeOutputHandler errorHandler, RuntimeOutputHandler printHandler) {
    if (instance != nullptr) {
        return true;
    }
    if (!mclmcrInitialize()) {
        return false;
    }
    const ComponentData& data = componentData;
    return mclInitializeComponentInstance(
        &instance,
        data.publicKeyText,
        data.componentName,
        data.componentPrefix,
        data.applicationKeyText,
        data.pathList.entries, data.pathList.count,
        data.firstExtraList.entries, data.firstExtraList.count,
        data.secondExtraList.entries, data.secondExtraList.count,
        1, 0, 0, 0,
        errorHandler,
        printHandler);
}

bool initializeComponent() {
    return initializeComponent(errorHandler, printHandler);
}

void terminateComponent() {
    if (instance != nullptr) {
        mclTerminateInstance(&instance);
    }
}

RuntimeInstanceHandle componentInstance() {
    return instance;
}
