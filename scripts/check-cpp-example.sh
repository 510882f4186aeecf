#!/usr/bin/env bash
# Installs a built tree into a temporary prefix, as a user's
# `cmake --install` would, and checks the library for C++ programs there:
# each installed header compiles on its own, and examples/cpp builds against
# the prefix twice, with CMake's find_package and with pkg-config alone; each
# build runs on examples/delimited and examples/binary and must print the
# expected lines kept beside the example, and a missing input must fail with
# its message. Last, a project that adds this source tree with
# add_subdirectory, where GoogleTest cannot be found and no launcher key is
# named, builds the example against plenvik::plenvik (the library alone).
#
#   check-cpp-example.sh [BUILD_DIR]   (default out/build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build_dir=$(cd "${1:-out/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "check-cpp-example.sh: $*" >&2; exit 1; }

cmake --install "$build_dir" --prefix "$prefix" > "$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install failed"; }
pc_file=$(find "$prefix" -name plenvik.pc -print -quit)
[[ -n "$pc_file" ]] || fail "no plenvik.pc installed"
cxx=${CXX:-c++}

# Only the public headers, and each of them whole: a header that needs one
# left uninstalled fails here.
for header in "$prefix"/include/plenvik/*.h; do
  echo "#include <plenvik/$(basename "$header")>" |
    "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I"$prefix/include" -x c++ - ||
    fail "$(basename "$header") does not compile on its own"
done
[[ ! -e "$prefix/include/plenvik/platform.h" ]] || fail "an internal header is installed"
echo "-- $(ls "$prefix"/include/plenvik | wc -l) public headers, each compiling alone"

cmake -S examples/cpp -B "$work/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release > "$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log"; fail "examples/cpp does not configure with find_package"; }
cmake --build "$work/with-cmake" > "$work/cmake-build.log" 2>&1 ||
  { cat "$work/cmake-build.log"; fail "examples/cpp does not build with find_package"; }
echo "-- built with find_package(plenvik)"

export PKG_CONFIG_PATH=$(dirname "$pc_file")
mkdir -p "$work/with-pkg-config"
# shellcheck disable=SC2046  # pkg-config gives several words
"$cxx" -std=c++20 -O2 examples/cpp/print_frames.cpp $(pkg-config --cflags --libs plenvik) \
  -o "$work/with-pkg-config/print_frames" || fail "examples/cpp does not build with pkg-config"
echo "-- built with pkg-config (plenvik $(pkg-config --modversion plenvik))"
for variable in matmodule netcdfmodule; do
  module=$(pkg-config --variable=$variable plenvik)
  [[ -z "$module" || -f "$module" ]] || fail "plenvik.pc names $variable '$module', which is not there"
done

for program in "$work/with-cmake/print_frames" "$work/with-pkg-config/print_frames"; do
  for example in delimited binary; do
    "$program" "examples/$example/instrument.def" "examples/$example/log.raw" > "$work/out.txt" \
      2> "$work/err.txt" || { cat "$work/err.txt" >&2; fail "$program failed on examples/$example"; }
    cmp -s "$work/out.txt" "examples/cpp/expected-$example.txt" || {
      diff "examples/cpp/expected-$example.txt" "$work/out.txt" >&2 || true
      fail "$program printed other lines for examples/$example"
    }
  done
  status=0
  "$program" examples/binary/instrument.def "$work/missing.raw" > "$work/out.txt" 2> "$work/err.txt" ||
    status=$?
  [[ $status -eq 1 && ! -s "$work/out.txt" ]] || fail "$program gave $status on a missing log"
  grep -qxF "plenvik: Error: Cannot open '$work/missing.raw' for reading." "$work/err.txt" ||
    fail "$program said: $(cat "$work/err.txt")"
done
echo "-- both builds print the expected lines of examples/delimited and examples/binary"

launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
mkdir -p "$work/parent"
cat > "$work/parent/CMakeLists.txt" << PARENT
cmake_minimum_required(VERSION 3.18)
project(parent LANGUAGES CXX)
add_subdirectory("$root" plenvik)
add_executable(print_frames "$root/examples/cpp/print_frames.cpp")
target_link_libraries(print_frames PRIVATE plenvik::plenvik)
PARENT
cmake -S "$work/parent" -B "$work/parent/build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON "${launcher[@]}" > "$work/parent.log" 2>&1 ||
  { cat "$work/parent.log"; fail "a project that adds plenvik with add_subdirectory does not configure"; }
cmake --build "$work/parent/build" -j2 --target print_frames > "$work/parent-build.log" 2>&1 ||
  { cat "$work/parent-build.log"; fail "a project that adds plenvik with add_subdirectory does not build"; }
"$work/parent/build/print_frames" examples/binary/instrument.def examples/binary/log.raw \
  2> /dev/null | cmp -s - examples/cpp/expected-binary.txt ||
  fail "print_frames built with add_subdirectory printed other lines"
echo "-- built with add_subdirectory, without GoogleTest or the launcher's keys"
