#!/usr/bin/env bash
# Cross-builds the module, the command line, the launcher with its stand-in
# runtime and all their tests for 64-bit Windows with mingw-w64, and runs the
# tests under Wine. Any failing or crashing test fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh build windows
mkdir -p out
build_dir=out/build-windows

# A Wine prefix of our own, so that nothing of the user's ~/.wine is relied on.
export WINEPREFIX="$root/out/wine-prefix"
export WINEDEBUG=-all
# Without its debugger Wine ends a crashing program with a failure status;
# with it, the crash is caught and the program exits 0.
export WINEDLLOVERRIDES="winedbg.exe=d"
export WINEARCH=win64
mkdir -p "$WINEPREFIX"

# One persistent server for the whole run: without it every test start pays
# the server's start-up, and the first one may hang on its output pipe.
wineserver -p
trap 'wineserver -k 2> /dev/null || true' EXIT
wineboot -i > out/wine-boot.log 2>&1 || { cat out/wine-boot.log; exit 1; }

bash scripts/configure.sh "$build_dir" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DPLENVIK_MEX=OFF \
  -DPLENVIK_WARNINGS_AS_ERRORS=ON
# Building runs the test programs under Wine to list their tests.
cmake --build "$build_dir" -j2 > "$build_dir.build.log" 2>&1 ||
  { tail -50 "$build_dir.build.log"; exit 1; }
ctest --test-dir "$build_dir" -j2 --output-on-failure --timeout 1200
