// A module linked as the typed outputs' modules are, exporting the MAT-file
// module's creator, which calls a function of the stub library: loaded
// beside a stub library that lacks it, its load must fail.
namespace plenvik {
class FrameSink;
}

extern "C" int plenvik_stub_answer();

extern "C" __attribute__((visibility("default"))) plenvik::FrameSink* plenvik_create_mat_sink(
    const char* /*path*/) noexcept {
  static_cast<void>(plenvik_stub_answer());
  return nullptr;
}
