/*
 * Matches the frame field kernel to the running processor.
 */
#include "values/frame_fields.h"

#include "simd/cpu.h"

namespace plenvik {

const FrameFieldKernels* frameFieldKernels() {
  // Concurrent first calls wait for one initialization; null is kept too.
  static const FrameFieldKernels* const kernels =
      cpuFeatures().avx2 ? avx2FrameFieldKernels() : nullptr;
  return kernels;
}

}  // namespace plenvik
