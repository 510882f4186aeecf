/*
 * Adds up bytes with the kernel that the first call picks for good.
 */
#include "binary/byte_sum.h"

#include "simd/byte_sums.h"

namespace plenvik {

unsigned byteSum(const char* bytes, std::size_t length) {
  static const ByteSumFunction kernel = byteSumKernel(fastestByteSumKernel());
  return kernel(bytes, length);
}

}  // namespace plenvik
