// A stand-in for the runtime library, for tests and for trying Kolvane where
// no runtime is installed. It runs no application: it records every call and
// behaves as the MCLSTANDIN_* variables say (see standin_settings.h).
#define KOLVANE_RUNTIME_IMPLEMENTATION
#include "runtime_api.h"

#include "call_log.h"
#include "standin_settings.h"

#include <optional>
#include <string>
#include <string_view>

// Completes the type that runtime_api.h leaves opaque, so the members behind a handle are visible
// in this source alone.
struct RuntimeInstance {
  int number;
};

namespace {

// The stand-in creates at most one instance per process, which is all a
// launcher needs; its number makes the handle recognisable in the log.
RuntimeInstance theInstance{1};

// Both are null until an instance is created; mclMain calls through them, so they must stay valid
// for as long as it may run.
RuntimeOutputHandler keptErrorHandler = nullptr;
RuntimeOutputHandler keptPrintHandler = nullptr;

// Compares addresses and never reads through the given handle, so even a stray pointer can be
// logged, as unknown-instance.
std::string handleToken(RuntimeInstanceHandle handle) {
  if (handle == nullptr) {
    return "null";
  }
  if (handle == &theInstance) {
    return "instance#" + std::to_string(theInstance.number);
  }
  return "unknown-instance";
}

// Shows what the caller's handle variable holds at the time of the call: &null before creation,
// &instance#1 afterwards, and plain null when no address was passed.
std::string handleAddressToken(const RuntimeInstanceHandle* address) {
  if (address == nullptr) {
    return "null";
  }
  std::string token = "&";
  token += handleToken(*address);
  return token;
}

// A function's address may differ between runs, so the log says only whether a handler was given.
std::string_view handlerToken(RuntimeOutputHandler handler) {
  return handler == nullptr ? "null" : "handler";
}

// Delivers one configured text and logs the delivery. Without a text there is neither a call nor a
// line, whereas an empty text is delivered like any other.
void callHandler(std::string_view handlerName, RuntimeOutputHandler handler,
                 const std::optional<std::string>& text) {
  if (!text) {
    return;
  }
  CallLine line(handlerName);
  line.text(text->c_str());
  if (handler == nullptr) {
    line.word("not-given").append();
    return;
  }
  // The handler runs before the line is appended because its result ends the line: "abc" to the
  // print handler gives printHandler "abc" -> 3.
  const std::int32_t written = handler(text->c_str());
  line.word("->").integer(written).append();
}

}  // namespace

bool mclInitializeApplication(const char* const* options, std::size_t optionCount) {
  // Logged before the outcome is decided, so a call that is made to fail still leaves its line.
  CallLine("mclInitializeApplication")
      .list(options, optionCount)
      .integer(static_cast<std::int64_t>(optionCount))
      .append();
  return !isMadeToFail("mclInitializeApplication");
}

bool mclmcrInitialize() {
  CallLine("mclmcrInitialize").append();
  return !isMadeToFail("mclmcrInitialize");
}

bool mclInitializeComponentInstance(RuntimeInstanceHandle* instance, const char* publicKeyText,
                                    const char* componentName, const char* componentPrefix,
                                    const char* applicationKeyText, const char* const* pathList,
                                    std::size_t pathCount, const char* const* firstExtraList,
                                    std::size_t firstExtraCount, const char* const* secondExtraList,
                                    std::size_t secondExtraCount, int firstMode, int secondMode,
                                    int thirdMode, int fourthMode,
                                    RuntimeOutputHandler errorHandler,
                                    RuntimeOutputHandler printHandler) {
  // Must come before the handle is stored below: the first argument is rendered from the
  // variable's present content, which is &null on a first creation.
  CallLine("mclInitializeComponentInstance")
      .word(handleAddressToken(instance))
      .keyText(publicKeyText)
      .text(componentName)
      .text(componentPrefix)
      .keyText(applicationKeyText)
      .list(pathList, pathCount)
      .integer(static_cast<std::int64_t>(pathCount))
      .list(firstExtraList, firstExtraCount)
      .integer(static_cast<std::int64_t>(firstExtraCount))
      .list(secondExtraList, secondExtraCount)
      .integer(static_cast<std::int64_t>(secondExtraCount))
      .integer(firstMode)
      .integer(secondMode)
      .integer(thirdMode)
      .integer(fourthMode)
      .word(handlerToken(errorHandler))
      .word(handlerToken(printHandler))
      .append();
  // On failure neither the caller's handle nor the kept handlers change, so a handle that was null
  // stays null.
  if (isMadeToFail("mclInitializeComponentInstance") || instance == nullptr) {
    return false;
  }
  keptErrorHandler = errorHandler;
  keptPrintHandler = printHandler;
  *instance = &theInstance;
  return true;
}

int mclMain(RuntimeInstanceHandle instance, int argumentCount, const char* const* arguments,
            const char* entryName, int mainMode) {
  // A negative count converted directly would become a huge size_t and send the list far past its
  // end. It lists no entries instead, while the line still shows the count as given.
  const std::size_t listedCount = argumentCount > 0 ? static_cast<std::size_t>(argumentCount) : 0;
  CallLine("mclMain")
      .word(handleToken(instance))
      .integer(argumentCount)
      .list(arguments, listedCount)
      .text(entryName)
      .integer(mainMode)
      .append();
  // The order is fixed, print before error, and both follow the mclMain line; tests compare the
  // log in this order.
  callHandler("printHandler", keptPrintHandler, printText());
  callHandler("errorHandler", keptErrorHandler, errorText());
  return mainStatus();
}

void mclWaitForFiguresToDie(RuntimeInstanceHandle instance) {
  // There are no figures to wait for, so the call returns as soon as it is logged.
  CallLine("mclWaitForFiguresToDie").word(handleToken(instance)).append();
}

bool mclTerminateInstance(RuntimeInstanceHandle* instance) {
  // The handle variable is only read for the log and keeps its value afterwards.
  CallLine("mclTerminateInstance").word(handleAddressToken(instance)).append();
  return true;
}

bool mclTerminateApplication() {
  CallLine("mclTerminateApplication").append();
  return true;
}
