#!/usr/bin/env bash
# Outputs that cannot take what is written to them, and paths in the wrong
# order: every failure ends with status 1 and its reason, never a crash; no
# device, pipe or folder is removed; a failed conversion leaves an earlier
# file at OUTPUT as it was and no temporary file; the inputs keep their bytes; plenvik's own
# earlier outputs are overwritten without an option.
#
#   unsafe_outputs.sh PLENVIK EXAMPLES_DIR HAVE_MAT(0|1)
#
# Device nodes are made in the scratch folder when run as root (so that a
# fault removes a copy, not /dev/null itself) and /dev/null and /dev/full are
# used otherwise; the full disk is a 2 MiB tmpfs, mounted only by root.
set -u
plenvik=$1
examples=$(cd "$2" && pwd)
have_mat=$3
if [[ -n "${PLENVIK_EMULATOR:-}" ]]; then
  echo "SKIP: devices, pipes and mounts of this system are not the emulated program's"
  exit 0
fi
work=$(mktemp -d)
mounted=""
cleanup() {
  [[ -n "$mounted" ]] && umount "$mounted"
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/check.sh"
cd "$work" || exit 1
cp -R "$examples"/. .
def=binary/instrument.def
raw=binary/log.raw

run() {
  "$plenvik" "$@" > out.stdout 2> out.stderr
  status=$?
}
# The status and the one line on standard error that the last run gave.
ended() {
  [[ "$status" == "$1" && "$(cat out.stderr)" == "$2" ]] ||
    { echo "--- status $status, stderr:"; cat out.stderr; return 1; }
}
checksums() { find binary delimited -type f -exec sha256sum {} + | sort; }
inputs_before=$(checksums)
inputs_unchanged() { [[ "$(checksums)" == "$inputs_before" ]]; }
no_temporary_files() { [[ -z "$(find . -name '*.partial-*')" ]]; }

if [[ $(id -u) == 0 ]] && mknod null c 1 3 && mknod full c 1 7; then
  null_device=./null
  full_device=./full
else
  echo "note: not root, so /dev/null and /dev/full themselves"
  null_device=/dev/null
  full_device=/dev/full
fi
mkfifo pipe
mkdir folder

# Text keeps working with the null device; a device that refuses the text
# fails the conversion and stays.
run "$def" "$null_device" "$raw" "$null_device"
check "text to the null device converts" ended 0 ""
run "$def" t.txt "$raw" "$full_device"
check "text to the full device fails with its reason" \
  ended 1 "plenvik: Error: Writing '$full_device' failed."
check "the full device stays" test -c "$full_device"

if [[ "$have_mat" == 1 ]]; then
  # A MAT-file goes to no device, pipe or folder: refused before anything is
  # written, the table included.
  for target in "$null_device" "$full_device" pipe folder; do
    run --format=mat "$def" refused-table.txt "$raw" "$target"
    check "MAT-file to $target: refused" \
      ended 1 "plenvik: Error: Cannot write a MAT-file to '$target': it is not a regular file."
    check "MAT-file to $target: no table written" test ! -e refused-table.txt
  done
  check "the null device stays" test -c "$null_device"
  check "the full device stays" test -c "$full_device"
  check "the pipe stays" test -p pipe
  check "the folder stays" test -d folder

  # Re-running over the earlier outputs needs no option, for both kinds.
  for kind in binary delimited; do
    for round in 1 2; do
      run --format=mat "$kind/instrument.def" "$kind.table.txt" "$kind/log.raw" "$kind.mat"
      check "$kind MAT-file, run $round" ended 0 ""
      check "$kind MAT-file, run $round: a MAT-file" \
        test "$(head -c 19 "$kind.mat")" == "MATLAB 7.3 MAT-file"
      check "$kind table, run $round" cmp -s "$kind.table.txt" "$kind/expected-table.txt"
    done
  done

  # The swapped order DEFINITION RAW TABLE OUTPUT, with a table left from an
  # earlier run: nothing written.
  cp binary/expected-table.txt swapped.table.txt
  run --format=mat "$def" "$raw" swapped.table.txt swapped.mat
  check "swapped order: refused" ended 1 "plenvik: Error: TABLE '$raw' holds no field table, \
and is left as it is. The paths go DEFINITION TABLE RAW OUTPUT; --force overwrites it."
  check "swapped order: no MAT-file" test ! -e swapped.mat
else
  echo "SKIP: this build writes no MAT-files"
fi

# A full disk: status 1 and the reason, no crash, nothing left on the disk.
if [[ $(id -u) == 0 ]] && mkdir small && mount -t tmpfs -o size=2m plenvik-test small 2> /dev/null; then
  mounted=$work/small
  for kind in binary delimited; do
    # About 10 MB of frames, beside the small disk.
    cp "$kind/log.raw" "$kind.big.raw"
    while (($(stat -c %s "$kind.big.raw") < 10000000)); do
      cat "$kind.big.raw" "$kind.big.raw" > big.tmp && mv big.tmp "$kind.big.raw"
    done
    big_before=$(sha256sum "$kind.big.raw")
    run -q "$kind/instrument.def" "$kind.t.txt" "$kind.big.raw" small/columns.txt
    check "$kind text to a full disk fails with its reason" \
      ended 1 "plenvik: Error: Writing 'small/columns.txt' failed."
    rm -f small/columns.txt
    if [[ "$have_mat" == 1 ]]; then
      # An earlier MAT-file at OUTPUT outlives the failure as it was.
      cp "$kind.mat" small/columns.mat
      run -q --format=mat "$kind/instrument.def" "$kind.t.txt" "$kind.big.raw" small/columns.mat
      check "$kind MAT-file to a full disk fails with its reason" \
        ended 1 "plenvik: Error: Writing 'small/columns.mat' failed."
      check "$kind MAT-file to a full disk: the earlier file stays" \
        cmp -s small/columns.mat "$kind.mat"
      check "$kind MAT-file to a full disk: nothing else on the disk" \
        test "$(ls -A small)" == columns.mat
      rm -f small/columns.mat
    fi
    check "$kind log unchanged" test "$(sha256sum "$kind.big.raw")" == "$big_before"
  done
else
  echo "SKIP: full disk: no 2 MiB tmpfs (needs root and leave to mount)"
fi

check "inputs unchanged" inputs_unchanged
check "no temporary file left" no_temporary_files
finish
