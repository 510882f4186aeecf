#!/usr/bin/env bash
# Builds everything and runs every test: the Linux build's unit, whole-program,
# Octave and launcher tests; then the other steps below, each of which fails
# the run on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh build python octave fuzz windows
mkdir -p out
# out/build may hold the settings of convert-examples.sh; these override them.
# Each build of this script and its steps fails on a compiler warning.
bash scripts/configure.sh out/build -DPLENVIK_BUILD_TESTS=ON -DPLENVIK_BUILD_LAUNCHER=ON \
  -DPLENVIK_MEX=AUTO -DPLENVIK_WARNINGS_AS_ERRORS=ON
cmake --build out/build -j2
ctest --test-dir out/build -j2 --output-on-failure --timeout 600

for step in scripts/test-sanitizers.sh scripts/run-fuzz.sh scripts/test-windows.sh; do
  if [[ -f "$step" ]]; then
    echo "== $step"
    bash "$step"
  fi
done
echo "== all tests passed"
