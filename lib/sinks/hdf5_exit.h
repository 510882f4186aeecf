// HDF5 closes, at the process's exit, every file still open. Once a write
// has failed (a full disk), a close fails halfway (netCDF-C's, matio's) and
// leaves HDF5 a file it can no longer close, and HDF5's exit handler (1.10)
// then crashes: a conversion that failed with its reason would end in
// SIGSEGV. The typed sinks close or discard every file they write, so HDF5
// has nothing to clean up at exit; the process's own end frees the rest.
#pragma once

namespace plenvik {

// Tells HDF5 to leave its clean-up at exit. Each typed sink calls it before
// its first call into HDF5 (HDF5 takes it only before its first use; a
// process that used HDF5 before keeps HDF5's handler). Safe to call again.
void leaveHdf5FilesAtExit();

// Quiets HDF5's printing of its error stack on the calling thread, as the
// sinks' failures are told by the conversion's reporter. HDF5 built thread
// safe keeps the setting per thread, so a thread that writes a sink's
// blocks quiets its own; netCDF-C quiets only the thread it first ran on.
void quietHdf5OnThisThread();

}  // namespace plenvik
