// The MEX gateway of plenvik: plenvik(definition, table, raw, output).
//
// With the other files of this folder, the only code of the module that
// touches the MEX interface. It checks the four inputs and that no output
// value is asked for, copies each input into a NUL-terminated byte string and
// hands the copies to convertRawFile. TABLE and OUTPUT are overwritten only
// when they hold plenvik's own files, as on the command line; there is no
// option to overwrite others. A failed conversion, a refused path included,
// is not an error here: the call returns normally and the module's own
// streams tell of the failure.
#include "host_interrupt.h"
#include "mex.h"
#include "module_streams.h"
#include "path_argument.h"
#include "plenvik/convert_raw_file.h"
#include "plenvik/overwrite_guard.h"
#include "plenvik/platform.h"
#include "plenvik/stream_reporter.h"

namespace {

constexpr int kPathCount = 4;

}  // namespace

extern "C" PLENVIK_EXPORT void mexFunction(int outputCount, mxArray* /*outputs*/[], int inputCount,
                                           const mxArray* inputs[]) {
  if (inputCount != kPathCount) mexErrMsgTxt("pvk: Need 4 input arguments.");
  char* paths[kPathCount];
  for (int i = 0; i < kPathCount; ++i) paths[i] = plenvik::copyPathArgument(inputs[i]);
  // `x = plenvik(...)` would convert and only then fail for want of a value.
  if (outputCount > 0) mexErrMsgTxt("pvk: Too many output arguments.");
  // The caller learns of a failed conversion only from the module's streams.
  plenvik::StreamReporter reporter(plenvik::moduleOut, plenvik::moduleErr);
  if (const auto refusal = plenvik::refusalOfOutputs(paths[0], paths[1], paths[2], paths[3])) {
    reportError(reporter, "%s", plenvik::refusalMessage(*refusal, "").c_str());
    return;
  }
  // Ctrl-C or a termination request stops the conversion (reported as a
  // failure); the host then acts on either itself once the call returns.
  plenvik::ConversionOptions options;
  options.stopRequested = plenvik::hostStopRequested;
  {
    const plenvik::HostTerminationWatch watch;
    static_cast<void>(
        plenvik::convertRawFile(paths[0], paths[1], paths[2], paths[3], options, reporter));
  }
  // Octave may be back at its prompt, waiting for input, before its watcher
  // thread has noted the request: it is acted on here.
  plenvik::actOnHandedBackTermination();
}
