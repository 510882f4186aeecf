#include "path_argument.h"

#include <cstddef>
#include <cstring>

namespace plenvik {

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

}  // namespace plenvik
