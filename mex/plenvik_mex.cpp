// The MEX gateway of plenvik: plenvik(definition, table, raw, output).
//
// With the other files of this folder, the only code of the module that
// touches the MEX interface. It checks the four inputs and that no output
// value is asked for, copies each input into a NUL-terminated byte string and
// hands the copies to convertRawFile. TABLE and OUTPUT are overwritten only
// when they hold plenvik's own files, as on the command line; there is no
// option to overwrite others. A failed conversion, a refused path included,
// is not an error here: the call returns normally and the module's own
// streams tell of the failure. The library's warnings of a definition line
// or a log's line ends become MEX warnings ("plenvik:definition",
// "plenvik:lineEnd") once the conversion has ended.
#include "host_interrupt.h"
#include "mex.h"
#include "mex_warnings.h"
#include "module_streams.h"
#include "path_argument.h"
#include "plenvik/convert_raw_file.h"
#include "plenvik/overwrite_guard.h"
#include "plenvik/platform.h"
#include "plenvik/stream_reporter.h"

namespace {

constexpr int kPathCount = 4;

// Errors and checksum messages go to the module's streams; warnings are kept
// to be raised once the conversion's objects are gone.
class ModuleReporter final : public plenvik::Reporter {
 public:
  void error(std::string_view line) override { streams_.error(line); }
  void checksumMismatch(std::string_view line) override { streams_.checksumMismatch(line); }
  void warning(const plenvik::Warning& warning) override { warnings_.warning(warning); }

  const plenvik::KeepingReporter& warnings() const { return warnings_; }

 private:
  plenvik::StreamReporter streams_{plenvik::moduleOut, plenvik::moduleErr};
  // This function's conversion has no option for LF line ends: plenvik_read has.
  plenvik::KeepingReporter warnings_{"plenvik_read(DEFINITION, RAW, 'LineEnd', 'lf')"};
};

}  // namespace

extern "C" PLENVIK_EXPORT void mexFunction(int outputCount, mxArray* /*outputs*/[], int inputCount,
                                           const mxArray* inputs[]) {
  if (inputCount != kPathCount) mexErrMsgTxt("pvk: Need 4 input arguments.");
  char* paths[kPathCount];
  for (int i = 0; i < kPathCount; ++i) paths[i] = plenvik::copyPathArgument(inputs[i]);
  // `x = plenvik(...)` would convert and only then fail for want of a value.
  if (outputCount > 0) mexErrMsgTxt("pvk: Too many output arguments.");
  if (const auto refusal = plenvik::refusalOfOutputs(paths[0], paths[1], paths[2], paths[3])) {
    plenvik::StreamReporter streams(plenvik::moduleOut, plenvik::moduleErr);
    reportError(streams, "%s", plenvik::refusalMessage(*refusal, "").c_str());
    return;
  }
  plenvik::MexMessages messages;
  {
    // The caller learns of a failed conversion only from the module's streams.
    ModuleReporter reporter;
    // Ctrl-C or a termination request stops the conversion (reported as a
    // failure); the host then acts on either itself once the call returns.
    plenvik::ConversionOptions options;
    options.stopRequested = plenvik::hostStopRequested;
    {
      const plenvik::HostTerminationWatch watch;
      static_cast<void>(
          plenvik::convertRawFile(paths[0], paths[1], paths[2], paths[3], options, reporter));
    }
    messages = plenvik::keptMessages(reporter.warnings());
  }
  // Octave may be back at its prompt, waiting for input, before its watcher
  // thread has noted the request: it is acted on here.
  plenvik::actOnHandedBackTermination();
  plenvik::warnOf(messages, false);
}
