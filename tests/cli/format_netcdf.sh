#!/usr/bin/env bash
# --format=netcdf from the command line, and netCDF files at OUTPUT. Where the
# build writes netCDF files: the examples convert with the text conversion's
# table and messages, into files whose header carries the CF attributes and
# the counts; a conversion that fails, at its start, halfway (stopped) or on
# a full disk, leaves no temporary file and an earlier file at OUTPUT as it
# was; a netCDF file goes to no device, pipe or folder (refused before
# anything is written, as a MAT-file is), and a netCDF file at OUTPUT is
# overwritten without --force only when plenvik wrote it: another program's
# data never, nor a copy of plenvik's file that another program saved. Where it does not: the option
# is refused with one message and exit status 2, and nothing is created.
#
#   format_netcdf.sh PLENVIK EXAMPLES_DIR HAVE_NETCDF(0|1)
#
# Environment: PLENVIK_EMULATOR, a command that runs PLENVIK (the stop and the
# full disk are then left out: signals and mounts are not the emulated
# program's). The netCDF files are made and read with ncgen and ncdump
# (Debian: netcdf-bin); the full disk is a 2 MiB tmpfs, mounted only by root.
set -u
plenvik=$1
examples=$(cd "$2" && pwd)
have_netcdf=$3
read -ra emulator <<< "${PLENVIK_EMULATOR:-}"
scratch=$(mktemp -d)
mounted=""
cleanup() {
  [[ -n "$mounted" ]] && umount "$mounted"
  rm -rf "$scratch"
}
trap cleanup EXIT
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
# Runs the text conversion of DEFINITION and RAW, keeping its table, status
# and messages as text.*, then the netCDF conversion of the same inputs to
# OUTPUT, whose table is table.txt.
#   both DEFINITION RAW OUTPUT [OPTION]...
both() {
  local definition=$1 raw=$2 output=$3
  shift 3
  rm -f text.table table.txt
  run "$@" "$definition" text.table "$raw" text.columns
  text_status=$status
  mv out.stdout text.stdout
  mv out.stderr text.stderr
  run "$@" --format=netcdf "$definition" table.txt "$raw" "$output"
}
# The last netCDF conversion wrote the table and messages of the text one.
same_as_text() {
  [[ "$status" == "$text_status" ]] || { echo "--- status $status, text $text_status"; return 1; }
  cmp out.stdout text.stdout && cmp out.stderr text.stderr &&
    if [[ -e text.table ]]; then cmp table.txt text.table; else test ! -e table.txt; fi
}
# A line of FILE, blanks at its start aside, is LINE.
has_line() { sed 's/^[[:space:]]*//' "$1" | grep -qxF -- "$2"; }
not_in() { ! grep -qF -- "$2" "$1"; }
no_temporary_files() { [[ -z "$(find . -name '*.partial-*')" ]]; }

if [[ "$have_netcdf" == 1 ]]; then
  command -v ncgen > /dev/null || { echo "FAIL: ncgen not found (Debian: netcdf-bin)"; exit 1; }
  mkfifo pipe
  mkdir folder
  ln -s /dev/null null-link
  ln -s folder folder-link
  for target in /dev/null pipe folder null-link folder-link; do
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
  run --format=netcdf "$def" table.txt "$raw" plenviks.nc
  check "plenvik's netCDF file is written" ended 0 ""
  nccopy plenviks.nc copy.nc  # keeps the attributes, plenvik_complete among them
  make_netcdf foreign.nc 'Conventions = "CF-1.8"'
  make_netcdf half.nc 'plenvik_complete = 0'
  for other in foreign half copy; do cp "$other.nc" "$other.before"; done

  run "$def" table.txt "$raw" plenviks.nc
  check "plenvik's netCDF file is overwritten" ended 0 ""
  check "plenvik's netCDF file now holds the columns" \
    cmp -s plenviks.nc binary/expected-columns.txt
  for other in foreign half copy; do
    for format in text netcdf; do
      run --format=$format "$def" "$other-table.txt" "$raw" "$other.nc"
      check "$other netCDF file, --format=$format: refused" ended 1 "plenvik: Error: \
OUTPUT '$other.nc' holds neither a column file, nor a MAT-file, nor a netCDF file of plenvik's, \
and is left as it is. The paths go DEFINITION TABLE RAW OUTPUT; --force overwrites it."
      check "$other netCDF file, --format=$format: left as it was" \
        cmp -s "$other.nc" "$other.before"
      check "$other netCDF file, --format=$format: no table" test ! -e "$other-table.txt"
    done
  done
  run --force "$def" forced-table.txt "$raw" foreign.nc
  check "--force overwrites another program's netCDF file" ended 0 ""

  # The examples: the text conversion's table and messages; a header of CF
  # attributes, the units and names of the records, and the counts.
  for kind in binary delimited; do
    both "$kind/instrument.def" "$kind/log.raw" "$kind.nc"
    check "$kind example: converted" test "$status" == 0
    check "$kind example: the text conversion's table and messages" same_as_text
    check "$kind example: the table is the expected one" cmp -s table.txt "$kind/expected-table.txt"
    ncdump -h "$kind.nc" > "$kind.cdl" 2>&1
    for line in ':Conventions = "CF-1.10" ;' ':frames_converted = 4LL ;' ':plenvik_complete = 1LL ;'; do
      check "$kind example: $line" has_line "$kind.cdl" "$line"
    done
  done
  for line in 'ushort DEPTH(frame) ;' 'DEPTH:units = "cm" ;' 'DEPTH:long_name = "DEPTH" ;' \
      'float WATER_TEMP(frame) ;' 'WATER_TEMP:units = "degC" ;' 'short PITCH(frame) ;' \
      'uint PING_COUNT(frame) ;' 'PRESSURE:units = "Pa" ;' 'byte checksum_ok(frame) ;' \
      'checksum_ok:flag_values = 0b, 1b ;' 'checksum_ok:flag_meanings = "mismatch match" ;' \
      ':checksum_mismatches = 1LL ;' ':bytes_read = 118LL ;'; do
    check "binary example: $line" has_line binary.cdl "$line"
  done
  check "binary example: no fill value" not_in binary.cdl _FillValue
  for line in 'double WIND_SPEED(frame) ;' 'WIND_SPEED:units = "m/s" ;' 'WIND_SPEED:_FillValue = NaN ;' \
      'RAIN_COUNT:_FillValue = NaN ;' 'RAIN_COUNT:units = "tips" ;' \
      'RAIN_COUNT:long_name = "RAIN_COUNT" ;' ':headers_without_terminator = 1LL ;' \
      ':frames_with_blank_or_tab = 1LL ;' ':wrong_field_counts = 4LL, 1LL ;' ':bytes_read = 220LL ;'; do
    check "delimited example: $line" has_line delimited.cdl "$line"
  done
  check "delimited example: no checksum verdicts" not_in delimited.cdl checksum_ok

  # A conversion that fails before its first frame (an unknown instrument, a
  # raw log that cannot be read) says what the text conversion says and
  # leaves an earlier netCDF file at OUTPUT as it was.
  printf 'GADGET X - 1 AS - NONE\n' > unknown.def
  mkdir raw-folder
  early_failures=("unknown instrument:unknown.def:$raw" "raw log a folder:$def:raw-folder")
  for failure in "${early_failures[@]}"; do
    IFS=: read -r label definition log <<< "$failure"
    cp binary.nc earlier.nc
    both "$definition" "$log" earlier.nc
    check "$label: fails" test "$status" == 1
    check "$label: the text conversion's table and messages" same_as_text
    check "$label: the earlier netCDF file stays" cmp -s earlier.nc binary.nc
    check "$label: no temporary file" no_temporary_files
  done
  # A raw log that cannot be opened is refused before any output is touched,
  # in every format: the earlier file stays as it was.
  cp binary.nc earlier.nc
  both "$def" missing.raw earlier.nc
  check "raw log missing: fails" test "$status" == 1
  check "raw log missing: the text conversion's table and messages" same_as_text
  check "raw log missing: the earlier netCDF file stays" cmp -s earlier.nc binary.nc
  check "raw log missing: no temporary file" no_temporary_files

  # Stopped halfway, with a netCDF file open beside OUTPUT: more frames than
  # the sink holds before it writes (3.5 MiB of values) come through a pipe
  # that stays open.
  if [[ -z "${PLENVIK_EMULATOR:-}" ]]; then
    cp "$raw" big.raw
    while (($(stat -c %s big.raw) < 8000000)); do cat big.raw big.raw > big.tmp && mv big.tmp big.raw; done
    mkfifo log-pipe
    exec 3<> log-pipe
    cp binary.nc earlier.nc
    "$plenvik" -q --format=netcdf "$def" stopped-table.txt log-pipe earlier.nc > out.stdout 2> out.stderr &
    pid=$!
    timeout 60 cat big.raw >&3  # bounded: a conversion that ended early reads no more
    sleep 1
    check "while converting: a netCDF file beside OUTPUT" \
      test -n "$(find . -name 'earlier.nc.partial-*' -size +1k)"
    kill -TERM "$pid"
    wait "$pid"
    status=$?
    exec 3>&-
    check "stopped: status 143 and the reason" ended 143 "plenvik: Error: Conversion of 'log-pipe' stopped."
    check "stopped: the earlier netCDF file stays" cmp -s earlier.nc binary.nc
    check "stopped: no temporary file" no_temporary_files
  fi

  # A full disk: status 1 and the reason, no crash, nothing left on the disk.
  if [[ -z "${PLENVIK_EMULATOR:-}" && $(id -u) == 0 ]] && mkdir small &&
      mount -t tmpfs -o size=2m plenvik-test small 2> /dev/null; then
    mounted=$scratch/small
    cp binary.nc small/columns.nc
    run -q --format=netcdf "$def" full-table.txt big.raw small/columns.nc
    check "full disk: status 1 and the reason" ended 1 "plenvik: Error: Writing 'small/columns.nc' failed."
    check "full disk: the earlier netCDF file stays" cmp -s small/columns.nc binary.nc
    check "full disk: nothing else on the disk" test "$(ls -A small)" == columns.nc
  else
    echo "SKIP: full disk: no 2 MiB tmpfs (needs root and leave to mount)"
  fi
else
  run --format=netcdf "$def" table.txt "$raw" columns.nc
  check "refused" ended 2 "plenvik: --format=netcdf: this build has no netCDF output (it was \
built without the netCDF library)"
  check "nothing on standard output" test ! -s out.stdout
  check "nothing created" test ! -e table.txt -a ! -e columns.nc
fi
finish
