// The MEX gateway of plenvik: plenvik(definition, table, raw, output).
//
// The only code of the module that touches the MEX interface. It checks the
// four inputs, copies each into a NUL-terminated byte string and hands the
// copies to convertRawFile. A failed conversion is not an error here: the call
// returns normally and the module's own streams tell of the failure.
#include <cstddef>
#include <cstring>

#include "convert_raw_file.h"
#include "mex.h"
#include "module_streams.h"
#include "platform.h"
#include "stream_reporter.h"

namespace {

constexpr int kPathCount = 4;

// Returns a copy of the character row `input`, in memory that the MEX
// interface releases when the call ends; raises the matching argument error
// (which does not return) when `input` is no character row or its text does
// not survive the copy whole.
char* copyPathArgument(const mxArray* input) {
  if (!mxIsChar(input)) mexErrMsgTxt("pvk: Argument(s) must be string(s).");
  if (mxGetM(input) != 1) mexErrMsgTxt("pvk: Argument(s) must be row vector(s).");
  const std::size_t copyLength = mxGetN(input) + 1;
  char* copy = static_cast<char*>(mxCalloc(copyLength, 1));
  // A NUL inside the text would cut the path short and name another file than
  // the caller's, so it counts as a copy that did not hold the whole text.
  if (mxGetString(input, copy, static_cast<mwSize>(copyLength)) != 0 ||
      std::strlen(copy) != copyLength - 1) {
    mexErrMsgTxt("pvk: String truncated.");
  }
  return copy;
}

}  // namespace

extern "C" PLENVIK_EXPORT void mexFunction(int /*outputCount*/, mxArray* /*outputs*/[],
                                               int inputCount, const mxArray* inputs[]) {
  if (inputCount != kPathCount) mexErrMsgTxt("pvk: Need 4 input arguments.");
  char* paths[kPathCount];
  for (int i = 0; i < kPathCount; ++i) paths[i] = copyPathArgument(inputs[i]);
  // The caller learns of a failed conversion only from the module's streams.
  plenvik::StreamReporter reporter(plenvik::moduleOut, plenvik::moduleErr);
  static_cast<void>(
      plenvik::convertRawFile(paths[0], paths[1], paths[2], paths[3], {}, reporter));
}
