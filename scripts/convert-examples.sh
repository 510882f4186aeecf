#!/usr/bin/env bash
# Builds plenvik and converts the sample instrument logs in examples/, showing
# each field table and column file and checking them against the expected ones.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh build
mkdir -p out
bash scripts/configure.sh out/build -DPLENVIK_BUILD_TESTS=OFF -DPLENVIK_BUILD_LAUNCHER=OFF
cmake --build out/build -j2 --target plenvik > out/build.log 2>&1 || { cat out/build.log; exit 1; }

status=0
# Compares a conversion's column and table files with the example's expected ones.
check() {
  local example=$1 columns=$2 table=$3
  if cmp -s "$columns" "$example/expected-columns.txt" && cmp -s "$table" "$example/expected-table.txt"; then
    echo "-- matches the expected output"
  else
    echo "-- DIFFERS from the expected output"
    status=1
  fi
}

for example in examples/*/; do
  name=$(basename "$example")
  result="out/examples/$name"
  mkdir -p "$result"
  echo "== $name: plenvik $example{instrument.def,log.raw} -> $result/"
  out/build/programs/plenvik "$example/instrument.def" "$result/table.txt" \
    "$example/log.raw" "$result/columns.txt" || status=1
  echo "-- field table ($result/table.txt)"
  cat "$result/table.txt"
  echo "-- columns ($result/columns.txt)"
  cat "$result/columns.txt"
  check "$example" "$result/columns.txt" "$result/table.txt"
done

# The same conversions through the MEX function, when Octave is present.
if command -v octave-cli > /dev/null; then
  bash scripts/install-deps.sh octave
  bash scripts/configure.sh out/build -DPLENVIK_MEX=OCTAVE
  cmake --build out/build -j2 --target plenvik_mex > out/build-mex.log 2>&1 ||
    { cat out/build-mex.log; exit 1; }
  for example in examples/*; do
    name=$(basename "$example")
    result="out/examples/$name"
    echo "== $name from Octave: plenvik('$example/instrument.def', '$result/octave-table.txt', '$example/log.raw', '$result/octave-columns.txt')"
    # No history file: where ~/.local/share is missing, Octave fails to save
    # one and reports that on standard error at every exit.
    octave-cli --no-gui --norc --quiet --no-history --eval "
      addpath('out/build/mex');
      plenvik('$example/instrument.def', '$result/octave-table.txt', ...
              '$example/log.raw', '$result/octave-columns.txt');
      columns = load('$result/octave-columns.txt');
      printf('-- load(''$result/octave-columns.txt''): %d x %d matrix\\n', size(columns));
      disp(num2str(columns, 12));" || status=1
    check "$example" "$result/octave-columns.txt" "$result/octave-table.txt"
  done
fi
exit $status
