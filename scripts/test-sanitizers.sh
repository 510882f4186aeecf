#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer in
# its own tree and runs the whole test suite there, then the tests of the
# delimited conversion (the one part that runs on several threads) built with
# ThreadSanitizer in a second tree; any sanitizer report fails the run.
#
#   test-sanitizers.sh [BUILD_DIR]   (default out/build-sanitize; the second
#                                     tree is BUILD_DIR-thread)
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
  -DPLENVIK_MEX=OFF -DPLENVIK_WARNINGS_AS_ERRORS=ON \
  -DPLENVIK_TESTS_PER_CASE=OFF
cmake --build "$build_dir" -j2

# A report ends the process with a non-zero status (the build also passes
# -fno-sanitize-recover=all, so undefined behaviour aborts too).
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=report_objects=1:print_suppressions=0:suppressions=$root/scripts/lsan-suppressions.txt
ctest --test-dir "$build_dir" -j2 --output-on-failure --timeout 1200

# The conversion of a log in pieces runs on several threads, and a typed
# output's blocks are written on a thread of their own: their tests run once
# more under ThreadSanitizer.
tsan_dir=${build_dir}-thread
bash scripts/configure.sh "$tsan_dir" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPLENVIK_SANITIZE=thread \
  -DPLENVIK_MEX=OFF -DPLENVIK_MAT=OFF -DPLENVIK_NETCDF=OFF -DPLENVIK_BUILD_LAUNCHER=OFF -DPLENVIK_WARNINGS_AS_ERRORS=ON
cmake --build "$tsan_dir" -j2 --target plenvik_conversion_tests
TSAN_OPTIONS=halt_on_error=1 "$tsan_dir/lib/plenvik_conversion_tests" \
  --gtest_filter='*Delimited*:*Pieces*:*BlockWriter*:*WorkerCrew*'
