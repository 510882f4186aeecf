// Kolvane: runs the packaged application in the runtime with this program's
// command line and exits with the application's status. It writes nothing of
// its own; all text comes from the application through the output handlers.
// A run that failed, or whose standard output was lost, never exits with 0.
#include <cstdio>

#include "component.h"
#include "component_data.h"
#include "exit_status.h"
#include "runtime_api.h"

namespace {

// Every start-up failure ends the process with this status, so that no
// failure can be mistaken for a successful run (which exits with 0).
constexpr int kStartUpFailureStatus = -1;
// A run that succeeded but whose standard output did not all reach its file.
constexpr int kOutputLostStatus = 1;

}  // namespace

int main(int argumentCount, char** arguments) {
  const TextList& options = componentData.applicationOptions;
  if (!mclInitializeApplication(options.entries, options.count)) {
    return kStartUpFailureStatus;
  }
  RuntimeInstanceHandle instance = nullptr;
  if (!initializeComponent(instance)) {
    return kStartUpFailureStatus;
  }
  const int status = mclMain(instance, argumentCount, arguments, componentData.entryName, 1);
  if (status == 0) {
    mclWaitForFiguresToDie(nullptr);
  }
  terminateComponent(instance);
  mclTerminateApplication();
  // The application's text is in the stream's buffer until now.
  if (!flushedWhole(stdout) && status == 0) return kOutputLostStatus;
  return exitStatusFor(status);
}
