/*
 * Keeps the choice of kernels in a function-local static, initialised once even under concurrent
 * first calls.
 */
#include "values/short_decimal.h"

#include "simd/cpu.h"

namespace plenvik {

const ShortDecimalKernels* shortDecimalKernels() {
  static const ShortDecimalKernels* const kernels =
      cpuFeatures().sse41 ? sse41ShortDecimalKernels() : nullptr;
  return kernels;
}

}  // namespace plenvik
