#!/usr/bin/env bash
# A typed output whose module cannot be loaded beside the program (none
# there, a file that is no module, the other output's module under its name,
# a module whose library lacks a function that it calls)
# ends the run with one line that says why and exit status 2, before anything
# is created: no table, no temporary file, an earlier file at OUTPUT as it
# was. That line comes first, also where the outputs would be refused (a file
# at OUTPUT that plenvik did not write); with the module there, the refusal
# is what the run ends with.
#
#   module_load.sh PLENVIK EXAMPLES_DIR MAT_MODULE|- NETCDF_MODULE|- LACKING_MODULE|-
#
# A format whose module this build has not is skipped ("-"). LACKING_MODULE
# exports what the MAT-file module does and calls a function that the library
# it finds lacks.
set -u
absolute() { [[ "$1" == - ]] && echo - || echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
plenvik=$(absolute "$1")
examples=$(cd "$2" && pwd)
mat_module=$(absolute "$3")
netcdf_module=$(absolute "$4")
lacking_module=$(absolute "${5:--}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source "$(dirname "$0")/check.sh"
cd "$scratch" || exit 1
cp -R "$examples"/. .
mkdir bin
cp "$plenvik" bin/plenvik
bin=$(cd bin && pwd)
def=binary/instrument.def
raw=binary/log.raw

run() {
  "$bin/plenvik" "$@" > out.stdout 2> out.stderr
  status=$?
}
# The status given, nothing on standard output, and on standard error the
# one line given (a pattern: the system's own words end the line when the
# module cannot be loaded).
ended() {
  [[ "$status" == "$1" && ! -s out.stdout ]] && [[ "$(cat out.stderr)" == $2 ]] &&
    (($(wc -l < out.stderr) == 1)) ||
    { echo "--- status $status, stderr:"; cat out.stderr; return 1; }
}
untouched() {
  cmp -s earlier.out earlier.copy && [[ ! -e table.txt ]] &&
    [[ -z "$(find . -name '*.partial-*')" ]]
}
clear_modules() { rm -f bin/*.so bin/*.dll; }

# An earlier file that plenvik did not write: a run that got as far as its
# checks would refuse it.
head -c 100000 /dev/urandom > earlier.copy

# try_format FORMAT KIND MODULE OTHER_MODULE|- CREATOR
try_format() {
  local format=$1 kind=$2 module=$3 other=$4 creator=$5
  local name prefix
  name=$(basename "$module")
  prefix="plenvik: --format=$format: cannot load the $kind output: "
  for force in "" --force; do
    clear_modules
    cp earlier.copy earlier.out
    run $force --format="$format" "$def" table.txt "$raw" earlier.out
    check "$format $force: no module: message" ended 2 "${prefix}cannot load '$bin/$name': *"
    check "$format $force: no module: nothing touched" untouched

    printf 'not a module\n' > "bin/$name"
    run $force --format="$format" "$def" table.txt "$raw" earlier.out
    check "$format $force: not a module: message" ended 2 "${prefix}cannot load '$bin/$name': *"
    check "$format $force: not a module: nothing touched" untouched

    if [[ "$other" != - ]]; then
      cp "$other" "bin/$name"
      run $force --format="$format" "$def" table.txt "$raw" earlier.out
      check "$format $force: the other module: message" ended 2 \
        "${prefix}'$bin/$name' has no '$creator'"
      check "$format $force: the other module: nothing touched" untouched
    fi
    if [[ "$format" == mat && "$lacking_module" != - ]]; then
      cp "$lacking_module" "bin/$name"
      run $force --format="$format" "$def" table.txt "$raw" earlier.out
      check "$format $force: a library lacking a function: message" ended 2 \
        "${prefix}cannot load '$bin/$name': *plenvik_stub_answer*"
      check "$format $force: a library lacking a function: nothing touched" untouched
    fi
  done

  clear_modules
  cp "$module" "bin/$name"
  run --format="$format" "$def" table.txt "$raw" earlier.out
  check "$format: with its module: the refusal" ended 1 \
    "plenvik: Error: OUTPUT 'earlier.out' holds neither*"
  check "$format: with its module: nothing touched" untouched
  run --format="$format" "$def" table.txt "$raw" new.out
  check "$format: with its module: converts" test "$status" == 0 -a -s new.out -a -s table.txt
  rm -f table.txt new.out
}

if [[ "$mat_module" != - ]]; then
  try_format mat MAT-file "$mat_module" "$netcdf_module" plenvik_create_mat_sink
fi
if [[ "$netcdf_module" != - ]]; then
  try_format netcdf netCDF "$netcdf_module" "$mat_module" plenvik_create_netcdf_sink
fi
finish
