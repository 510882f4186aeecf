#!/usr/bin/env bash
# Builds everything and runs every test: the Linux build's unit, whole-program,
# Octave and launcher tests; then the other steps below, each of which fails
# the run on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh build python octave fuzz windows many package format
# The sources' layout first: it takes seconds and needs no build.
echo "== scripts/check-format.sh"
bash scripts/check-format.sh
mkdir -p out
# out/build may hold the settings of convert-examples.sh; these override them.
# Each build of this script and its steps fails on a compiler warning.
bash scripts/configure.sh out/build -DPLENVIK_BUILD_TESTS=ON -DPLENVIK_BUILD_LAUNCHER=ON \
  -DPLENVIK_MEX=AUTO -DPLENVIK_WARNINGS_AS_ERRORS=ON
cmake --build out/build -j2
ctest --test-dir out/build -j2 --output-on-failure --timeout 600
# The library for C++ programs as a user gets it: out/build installed into a
# temporary prefix, examples/cpp built against it with find_package and with
# pkg-config, and run.
echo "== scripts/check-cpp-example.sh"
bash scripts/check-cpp-example.sh out/build

# What a new user runs first, on the tree just built: the examples converted
# and compared with their expected outputs (from Octave too).
echo "== scripts/convert-examples.sh"
bash scripts/convert-examples.sh
# Every block of the README, as written, in a copy of this checkout with an
# empty HOME, borrowing out/build; its Python install builds the extension
# anew (about a minute on two cores).
echo "== scripts/check-readme.py"
/usr/bin/python3 scripts/check-readme.py --build-dir out/build
# The Debian package of out/build: its contents, and as root an install, a
# run and a removal.
echo "== scripts/check-debian-package.sh"
bash scripts/check-debian-package.sh out/build
# A plain CMake configuration, no options given, as a user without the
# launcher's keys or this script would make it (configured only: the sources
# are those just built).
echo "== cmake -S . -B out/build-plain (no options)"
rm -rf out/build-plain
cmake -S . -B out/build-plain > out/build-plain.configure.log 2>&1 ||
  { cat out/build-plain.configure.log; exit 1; }

for step in scripts/test-sanitizers.sh scripts/run-fuzz.sh scripts/test-windows.sh; do
  if [[ -f "$step" ]]; then
    echo "== $step"
    bash "$step"
  fi
done
echo "== all tests passed"
