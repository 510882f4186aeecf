// The path arguments of the MEX functions.
#pragma once

#include "mex.h"

namespace plenvik {

// Returns a copy of the character row `input`, in memory that the MEX
// interface releases when the call ends; raises the matching argument error
// (which does not return) when `input` is no character row or its text does
// not survive the copy whole: "pvk: Argument(s) must be string(s).",
// "pvk: Argument(s) must be row vector(s).", "pvk: String truncated." (also
// for a NUL inside the text, which would name another file).
char* copyPathArgument(const mxArray* input);

}  // namespace plenvik
