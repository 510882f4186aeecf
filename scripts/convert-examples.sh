#!/usr/bin/env bash
# Builds plenvik and converts every instrument example in examples/ (each
# folder holding instrument.def and log.raw), showing each field table and
# column file and checking them, and the standard output where the example
# has expected-stdout.txt, against the expected ones. When GNU Octave is
# installed, converts them once more through the MEX function. Every example
# is shown whatever the others gave; any difference makes the exit status 1.
#
#   convert-examples.sh
#
# An existing out/build keeps its settings (scripts/test-all.sh builds it with
# everything); a new one is configured with only what this script needs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build_dir=out/build
bash scripts/install-deps.sh build
mkdir -p out
if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
  bash scripts/configure.sh "$build_dir" -DPLENVIK_BUILD_TESTS=OFF -DPLENVIK_BUILD_LAUNCHER=OFF
fi
echo "Building plenvik in $build_dir (the log: out/build.log)"
cmake --build "$build_dir" -j2 --target plenvik > out/build.log 2>&1 || { cat out/build.log; exit 1; }

# The instrument examples: examples/python and the like hold no log.
examples=()
for folder in examples/*/; do
  folder=${folder%/}
  [[ -f "$folder/instrument.def" && -f "$folder/log.raw" ]] && examples+=("$folder")
done
if ((${#examples[@]} == 0)); then
  echo "convert-examples.sh: no example folder with instrument.def and log.raw in examples/" >&2
  exit 1
fi

status=0
# Compares each file the conversion left with the example's expected one, if
# the example has one, and shows how they differ.
check() {
  local example=$1 result=$2 prefix=$3 differs=0 produced expected
  for pair in columns:columns.txt table:table.txt stdout:stdout.txt; do
    expected="$example/expected-${pair%%:*}.txt"
    produced="$result/$prefix${pair#*:}"
    [[ -f "$expected" && -f "$produced" ]] || continue
    if ! cmp -s "$produced" "$expected"; then
      echo "-- $produced DIFFERS from $expected:"
      diff "$expected" "$produced" | head -20 || true
      differs=1
    fi
  done
  if ((differs)); then
    status=1
  else
    echo "-- matches the expected output"
  fi
}

for example in "${examples[@]}"; do
  name=$(basename "$example")
  result="out/examples/$name"
  mkdir -p "$result"
  rm -f "$result"/{table,columns,stdout}.txt
  echo "== $name: plenvik $example/{instrument.def,log.raw} -> $result/"
  "$build_dir/programs/plenvik" "$example/instrument.def" "$result/table.txt" \
    "$example/log.raw" "$result/columns.txt" > "$result/stdout.txt" || status=1
  if [[ -s "$result/stdout.txt" ]]; then
    echo "-- standard output"
    cat "$result/stdout.txt"
  fi
  echo "-- field table ($result/table.txt)"
  cat "$result/table.txt" 2> /dev/null || true
  echo "-- columns ($result/columns.txt)"
  cat "$result/columns.txt" 2> /dev/null || true
  check "$example" "$result" ""
done

# The same conversions through the MEX function, when Octave is present.
if command -v octave-cli > /dev/null; then
  bash scripts/install-deps.sh octave
  # A tree configured without Octave's MEX functions, or before Octave was
  # installed, gets them.
  if ! grep -Eq '^PLENVIK_MEX:STRING=(AUTO|OCTAVE)$' "$build_dir/CMakeCache.txt" ||
     ! grep -Eq '^PLENVIK_OCTAVE_LIBRARY:FILEPATH=/' "$build_dir/CMakeCache.txt"; then
    bash scripts/configure.sh "$build_dir" -DPLENVIK_MEX=OCTAVE
  fi
  echo "Building the MEX function plenvik (the log: out/build-mex.log)"
  cmake --build "$build_dir" -j2 --target plenvik_mex > out/build-mex.log 2>&1 ||
    { cat out/build-mex.log; exit 1; }
  for example in "${examples[@]}"; do
    name=$(basename "$example")
    result="out/examples/$name"
    rm -f "$result"/octave-{table,columns}.txt
    echo "== $name from Octave: plenvik('$example/instrument.def', '$result/octave-table.txt', '$example/log.raw', '$result/octave-columns.txt')"
    # No history file: where ~/.local/share is missing, Octave fails to save
    # one and reports that on standard error at every exit.
    octave-cli --no-gui --norc --quiet --no-history --eval "
      addpath('$build_dir/mex');
      plenvik('$example/instrument.def', '$result/octave-table.txt', ...
              '$example/log.raw', '$result/octave-columns.txt');
      columns = load('$result/octave-columns.txt');
      printf('-- load(''$result/octave-columns.txt''): %d x %d matrix\\n', size(columns));
      disp(num2str(columns, 12));" || status=1
    check "$example" "$result" octave-
  done
fi
if ((status)); then
  echo "convert-examples.sh: an example's output differs from the expected one (above)" >&2
fi
exit $status
