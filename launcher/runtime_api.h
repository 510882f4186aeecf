// The runtime operations that Kolvane calls, declared from what the launcher
// needs of them. The stand-in in runtime_standin/ defines exactly these, and a
// real runtime library is linked in their place when one is configured.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#if defined(KOLVANE_RUNTIME_IMPLEMENTATION)
#define KOLVANE_RUNTIME_API __declspec(dllexport)
#else
#define KOLVANE_RUNTIME_API __declspec(dllimport)
#endif
#else
#define KOLVANE_RUNTIME_API
#endif

extern "C" {

// Opaque to the launcher: it only compares a handle with null and hands it back.
struct RuntimeInstance;
using RuntimeInstanceHandle = RuntimeInstance*;

// Receives one NUL-terminated text from the runtime and returns the number of
// characters it wrote.
using RuntimeOutputHandler = std::int32_t (*)(const char* text);

// Starts the runtime with `optionCount` entries of `options`.
// Returns false when the runtime cannot be started.
KOLVANE_RUNTIME_API bool mclInitializeApplication(const char* const* options,
                                                  std::size_t optionCount);

// Prepares the runtime for creating component instances.
// Returns false when no component can be created.
KOLVANE_RUNTIME_API bool mclmcrInitialize();

// Creates one component instance and, on success, stores its non-null handle
// in `*instance`. The texts and lists are read during the call only; each list
// is read up to the count that follows it. The two handlers are kept and
// called whenever the instance has output (`errorHandler` for errors).
// Returns true when the instance was created.
KOLVANE_RUNTIME_API bool mclInitializeComponentInstance(
    RuntimeInstanceHandle* instance, const char* publicKeyText, const char* componentName,
    const char* componentPrefix, const char* applicationKeyText, const char* const* pathList,
    std::size_t pathCount, const char* const* firstExtraList, std::size_t firstExtraCount,
    const char* const* secondExtraList, std::size_t secondExtraCount, int firstMode, int secondMode,
    int thirdMode, int fourthMode, RuntimeOutputHandler errorHandler,
    RuntimeOutputHandler printHandler);

// Runs the entry function `entryName` of `instance` with the command line
// `argumentCount`, `arguments` and returns its status.
KOLVANE_RUNTIME_API int mclMain(RuntimeInstanceHandle instance, int argumentCount,
                                const char* const* arguments, const char* entryName, int mainMode);

// Returns once every figure window of the application is closed; a null
// handle means the figures of any instance.
KOLVANE_RUNTIME_API void mclWaitForFiguresToDie(RuntimeInstanceHandle instance);

// Ends the instance whose handle is stored in `*instance`.
KOLVANE_RUNTIME_API bool mclTerminateInstance(RuntimeInstanceHandle* instance);

// Shuts the runtime down.
KOLVANE_RUNTIME_API bool mclTerminateApplication();

}  // extern "C"
