// The standard streams as the archives of matio and HDF5 see them, where the
// MAT-file output links those (cmake/PlenvikStaticHdf5.cmake). Their objects
// were built for programs and reach stdout and stderr as variables of the
// program itself, which a shared module cannot; the build's copies of the
// archives refer to these instead. A program's copy relocation would share
// libc's variable; these take its value once, when the module is loaded,
// before any call into either library. The sinks quiet both libraries'
// printing, so the streams serve only what a library prints regardless.
#include <cstdio>

extern "C" {
[[gnu::visibility("hidden")]] std::FILE* plenvik_archive_stdout = stdout;
[[gnu::visibility("hidden")]] std::FILE* plenvik_archive_stderr = stderr;
}
