/*
 * Turns off HDF5's exit clean-up, once per process, and its error printing, per calling thread.
 */
#include "sinks/hdf5_exit.h"

#include <hdf5.h>

namespace plenvik {

void leaveHdf5FilesAtExit() {
  static const bool told = [] {
    H5dont_atexit();
    return true;
  }();
  static_cast<void>(told);
}

void quietHdf5OnThisThread() { H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); }

}  // namespace plenvik
