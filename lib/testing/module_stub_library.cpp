// A library that the test modules are linked against, built twice: whole, and
// lacking the function they call (PLENVIK_STUB_LACKS_ANSWER), as an older
// library of the same name that a system holds instead would.
extern "C" __attribute__((visibility("default"))) int plenvik_stub_version() { return 1; }

#if !defined(PLENVIK_STUB_LACKS_ANSWER)
extern "C" __attribute__((visibility("default"))) int plenvik_stub_answer() { return 42; }
#endif
