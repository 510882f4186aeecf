#!/usr/bin/env bash
# --format=mat from the command line: where the build writes MAT-files, the
# example converts with the text's table and messages into a file whose header
# names plenvik, and a failed conversion leaves an earlier file at OUTPUT as
# it was and no table; where it does not, the option is refused with one
# message and exit status 2, and nothing is created.
#
#   format_mat.sh PLENVIK EXAMPLES_DIR HAVE_MAT(0|1)
#
# Environment: PLENVIK_EMULATOR, a command that runs PLENVIK.
set -u
plenvik=$1
examples=$(cd "$2" && pwd)
have_mat=$3
read -ra emulator <<< "${PLENVIK_EMULATOR:-}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
cp -R "$examples"/. .
failures=()
run() { "${emulator[@]}" "$plenvik" "$@" > out.stdout 2> out.stderr; }

if [[ "$have_mat" == 1 ]]; then
  run --format=mat binary/instrument.def table.txt binary/log.raw columns.mat
  status=$?
  [[ $status == 0 ]] || failures+=("example: exit status $status: $(cat out.stderr)")
  cmp -s out.stdout binary/expected-stdout.txt || failures+=("example: stdout differs")
  [[ ! -s out.stderr ]] || failures+=("example: stderr $(cat out.stderr)")
  cmp -s table.txt binary/expected-table.txt || failures+=("example: table differs")
  [[ "$(head -c 41 columns.mat)" == "MATLAB 7.3 MAT-file, Created by: plenvik," ]] ||
    failures+=("example: no MAT-file of plenvik's")

  printf 'GADGET X - 1 AS - NONE\n' > unknown.def
  cp columns.mat old.mat  # an earlier run's file
  run --format=mat unknown.def t2.txt binary/log.raw old.mat
  status=$?
  [[ $status == 1 ]] || failures+=("failed conversion: exit status $status")
  cmp -s old.mat columns.mat || failures+=("failed conversion: the earlier file changed")
  [[ ! -e t2.txt ]] || failures+=("failed conversion: a table was written")
  [[ -z "$(find . -name '*.partial-*')" ]] || failures+=("failed conversion: a temporary file")
  grep -q "Unknown Instrument" out.stderr || failures+=("failed conversion: stderr $(cat out.stderr)")
else
  run --format=mat binary/instrument.def table.txt binary/log.raw columns.mat
  status=$?
  [[ $status == 2 ]] || failures+=("exit status $status")
  expected="plenvik: --format=mat: this build has no MAT-file output (it was built without the matio library)"
  [[ "$(tr -d '\r' < out.stderr)" == "$expected" ]] || failures+=("stderr: $(cat out.stderr)")
  [[ ! -s out.stdout ]] || failures+=("stdout: $(cat out.stdout)")
  [[ ! -e table.txt && ! -e columns.mat ]] || failures+=("a file was created")
fi

if ((${#failures[@]} > 0)); then
  printf 'FAIL %s\n' "${failures[@]}"
  exit 1
fi
echo "format_mat passed"
