#!/usr/bin/env bash
# Runs one Octave test function of this folder in a scratch folder that holds
# copies of the examples (delimited/, binary/); the function raises an error,
# and so fails the run, on any failed expectation.
#
#   run_octave_test.sh OCTAVE_CLI MEX_DIR EXAMPLES_DIR TEST_FUNCTION
set -euo pipefail
octave=$1
mex_dir=$(cd "$2" && pwd)
examples=$(cd "$3" && pwd)
test_function=$4
tests_dir=$(cd "$(dirname "$0")" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -R "$examples"/. "$scratch"
cd "$scratch"
"$octave" --no-gui --no-history --norc --quiet --eval \
  "addpath('$mex_dir'); addpath('$tests_dir'); $test_function();"
