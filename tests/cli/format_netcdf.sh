#!/usr/bin/env bash
# --format=netcdf from the command line, and netCDF files at OUTPUT. Where the
# build writes netCDF files: one goes to no device, pipe or folder (refused
# before anything is written), and a netCDF file at OUTPUT is overwritten
# without --force only when it carries plenvik's mark, another program's data
# never. Where it does not: the option is refused with one message and exit
# status 2, and nothing is created.
#
#   format_netcdf.sh PLENVIK EXAMPLES_DIR HAVE_NETCDF(0|1)
#
# Environment: PLENVIK_EMULATOR, a command that runs PLENVIK. The netCDF files
# are made with ncgen (Debian: netcdf-bin).
set -u
plenvik=$1
examples=$(cd "$2" && pwd)
have_netcdf=$3
read -ra emulator <<< "${PLENVIK_EMULATOR:-}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source "$(dirname "$0")/check.sh"
cd "$scratch" || exit 1
cp -R "$examples"/. .
def=binary/instrument.def
raw=binary/log.raw

run() {
  "${emulator[@]}" "$plenvik" "$@" > out.stdout 2> out.stderr
  status=$?
}
# The status and the one line on standard error that the last run gave.
ended() {
  [[ "$status" == "$1" && "$(tr -d '\r' < out.stderr)" == "$2" ]] ||
    { echo "--- status $status, stderr:"; cat out.stderr; return 1; }
}

if [[ "$have_netcdf" == 1 ]]; then
  command -v ncgen > /dev/null || { echo "FAIL: ncgen not found (Debian: netcdf-bin)"; exit 1; }
  mkfifo pipe
  mkdir folder
  for target in /dev/null pipe folder; do
    run --format=netcdf "$def" refused-table.txt "$raw" "$target"
    check "netCDF file to $target: refused" \
      ended 1 "plenvik: Error: Cannot write a netCDF file to '$target': it is not a regular file."
    check "netCDF file to $target: no table written" test ! -e refused-table.txt
  done
  check "the pipe stays" test -p pipe
  check "the folder stays" test -d folder

  # make_netcdf FILE GLOBAL_ATTRIBUTE: a netCDF-4 file of one column.
  make_netcdf() {
    cat > "$1.cdl" << EOF
netcdf x {
dimensions:
  frame = UNLIMITED ;
variables:
  double DEPTH(frame) ;
// global attributes:
  :$2 ;
data:
  DEPTH = 1, 2, 3 ;
}
EOF
    ncgen -k nc4 -o "$1" "$1.cdl"
  }
  make_netcdf plenviks.nc 'plenvik_complete = 1'
  make_netcdf foreign.nc 'Conventions = "CF-1.8"'
  make_netcdf half.nc 'plenvik_complete = 0'
  cp foreign.nc foreign.before
  cp half.nc half.before

  run "$def" table.txt "$raw" plenviks.nc
  check "plenvik's netCDF file is overwritten" ended 0 ""
  check "plenvik's netCDF file now holds the columns" \
    cmp -s plenviks.nc binary/expected-columns.txt
  for other in foreign half; do
    for format in text netcdf; do
      run --format=$format "$def" "$other-table.txt" "$raw" "$other.nc"
      check "$other netCDF file, --format=$format: refused" ended 1 "plenvik: Error: \
OUTPUT '$other.nc' holds neither a field table, nor a column file, nor a MAT-file, nor a netCDF \
file of plenvik's, and is left as it is. The paths go DEFINITION TABLE RAW OUTPUT; --force \
overwrites it."
      check "$other netCDF file, --format=$format: left as it was" \
        cmp -s "$other.nc" "$other.before"
      check "$other netCDF file, --format=$format: no table" test ! -e "$other-table.txt"
    done
  done
  run --force "$def" forced-table.txt "$raw" foreign.nc
  check "--force overwrites another program's netCDF file" ended 0 ""
else
  run --format=netcdf "$def" table.txt "$raw" columns.nc
  check "refused" ended 2 "plenvik: --format=netcdf: this build has no netCDF output (it was \
built without the netCDF library)"
  check "nothing on standard output" test ! -s out.stdout
  check "nothing created" test ! -e table.txt -a ! -e columns.nc
fi
finish
