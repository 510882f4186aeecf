#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer in
# its own tree and runs the whole test suite there; any sanitizer report
# fails the run.
#
#   test-sanitizers.sh [BUILD_DIR]   (default out/build-sanitize)
#
# The MEX module is left out: loading an instrumented module into Octave would
# need the sanitizer runtime preloaded into Octave itself. The module's logic
# is the same library that the unit and command-line tests run here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build_dir=${1:-out/build-sanitize}
mkdir -p "$(dirname "$build_dir")"

bash scripts/configure.sh "$build_dir" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPLENVIK_SANITIZE=address,undefined \
  -DPLENVIK_MEX=OFF -DPLENVIK_WARNINGS_AS_ERRORS=ON
cmake --build "$build_dir" -j2

# A report ends the process with a non-zero status (the build also passes
# -fno-sanitize-recover=all, so undefined behaviour aborts too).
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=report_objects=1
ctest --test-dir "$build_dir" -j2 --output-on-failure --timeout 1200
