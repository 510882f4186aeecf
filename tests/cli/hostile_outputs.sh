#!/usr/bin/env bash
# A hostile user's attacks on the outputs, one case each: block devices, a
# second node of the raw log's device, swapped paths over earlier outputs, a
# file of numbers as TABLE, closed standard streams, two runs into one
# OUTPUT, a stop midway, a table that cannot be written, another program
# writing OUTPUT meanwhile, and a replaced file's owner. After every case each
# input and each earlier output that the case does not name holds the bytes
# it held (by checksum), and no temporary file is left.
#
#   hostile_outputs.sh PLENVIK EXAMPLES_DIR
#
# Device nodes, loop devices and owners need root: those cases are skipped
# with a note otherwise.
set -u
plenvik=$1
examples=$(cd "$2" && pwd)
if [[ -n "${PLENVIK_EMULATOR:-}" ]]; then
  echo "SKIP: devices, signals and owners of this system are not the emulated program's"
  exit 0
fi
work=$(mktemp -d)
loop=""
cleanup() {
  [[ -n "$loop" ]] && losetup -d "$loop"
  exec 3>&- 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/check.sh"
cd "$work" || exit 1
cp "$examples/binary/instrument.def" def
cp "$examples/binary/log.raw" raw
cp "$examples/binary/expected-table.txt" expected-table
cp "$examples/binary/expected-columns.txt" expected-columns
cp "$examples/delimited/instrument.def" big.def
cp "$examples/delimited/log.raw" big.raw
while (($(stat -c %s big.raw) < 20000000)); do cat big.raw big.raw > big.tmp && mv big.tmp big.raw; done
"$plenvik" -q big.def big.table big.raw big.expected || exit 1
# Earlier outputs of a good run, which every case must leave alone unless
# it names them.
"$plenvik" -q def table.txt raw out.txt > /dev/null || exit 1
mkfifo fifo
is_root=0
[[ $(id -u) == 0 ]] && is_root=1
set -m  # background conversions must not start with SIGINT ignored

checksums() { find . -type f ! -name 'case.*' -exec sha256sum {} + | sort -k 2; }
# ended_as NAME STATUS STDERR [CHANGED_FILE]...: the last run's status and
# standard error, and every file but CHANGED_FILE... as before the run.
ended_as() {
  local name=$1 status_wanted=$2 stderr_wanted=$3
  shift 3
  local after
  after=$(checksums)
  for changed in "$@"; do after=$(grep -v " \./$changed\$" <<< "$after"); done
  local before_kept="$before"
  for changed in "$@"; do before_kept=$(grep -v " \./$changed\$" <<< "$before_kept"); done
  check "$name: status $status_wanted" test "$status" == "$status_wanted"
  check "$name: standard error" test "$(cat case.stderr)" == "$stderr_wanted"
  check "$name: inputs and earlier outputs as they were" test "$after" == "$before_kept"
  check "$name: no temporary file" test -z "$(find . -name '*.partial-*')"
  [[ "$status" == "$status_wanted" && "$(cat case.stderr)" == "$stderr_wanted" ]] ||
    { echo "--- $name: status $status, stderr:"; cat case.stderr; }
}
run() {
  before=$(checksums)
  "$plenvik" "$@" > case.stdout 2> case.stderr
  status=$?
}
# Runs a conversion of a FIFO that is held open and never written, and
# sends SIGNAL once it reads; `meanwhile` runs before the signal.
run_stopped() {
  local signal=$1
  shift
  before=$(checksums)
  exec 3<> fifo
  "$plenvik" "$@" > case.stdout 2> case.stderr &
  local pid=$!
  sleep 1
  meanwhile
  kill "-$signal" "$pid"
  wait "$pid"
  status=$?
  exec 3>&-
}
meanwhile() { :; }
paths="The paths go DEFINITION TABLE RAW OUTPUT"

# Block devices: refused as TABLE and as OUTPUT, by what they are.
if ((is_root)) && mknod disk b 7 250 2> /dev/null; then
  run -q def disk raw out.txt
  ended_as "block device as TABLE" 1 \
    "plenvik: Error: TABLE 'disk' is a block device, and is left as it is. $paths; --force writes to it."
  run -q def table.txt raw disk
  ended_as "block device as OUTPUT" 1 \
    "plenvik: Error: OUTPUT 'disk' is a block device, and is left as it is. $paths; --force writes to it."
  rm -f disk
  # A second node of the raw log's own device, given as OUTPUT with --force.
  head -c 8192 /dev/zero | cat raw - > device-bytes
  if loop=$(losetup -f --show device-bytes 2> /dev/null); then
    read -r major minor <<< "$(stat -c '%t %T' "$loop")"
    mknod other-node b $((16#$major)) $((16#$minor))
    run -q --force def table.txt "$loop" other-node
    ended_as "second node of the raw log's device as OUTPUT" 1 \
      "plenvik: Error: 'other-node' is an input file; it would be overwritten."
    losetup -d "$loop"
    loop=""
    rm -f other-node
  else
    echo "note: no loop device here: the second node of the raw log's device is not tried"
  fi
  rm -f device-bytes
else
  echo "note: not root, or no device nodes here: block devices are not tried"
fi

# DEFINITION and RAW swapped over earlier outputs: the definition is found
# unusable before an output is touched.
# (The binary log read as a definition draws warnings of its own, not asked here.)
run --no-warnings raw table.txt def out.txt
ended_as "DEFINITION and RAW swapped" 1 "plenvik: Error: Unknown Instrument specified in raw."

# A file of numbers is no field table.
printf '1 2 3\r\n4 5 6\r\n' > numbers.txt
run -q def numbers.txt raw new-out.txt
ended_as "numbers as TABLE" 1 \
  "plenvik: Error: TABLE 'numbers.txt' holds no field table, and is left as it is. $paths; --force overwrites it."

# Standard streams closed at start: the definition's messages go nowhere,
# never into an output.
printf 'INSTRUMENT SYNC01 - 6 AS - NONE\nT x a 2 BU b NONE\nVERY_LONG_NAME_OF_A_FIELD x a 2 BU b NONE\n' > long.def
"$plenvik" -q long.def long-table.expected raw long-out.expected 2> /dev/null
before=$(checksums)
"$plenvik" -q long.def long-table.txt raw long-out.txt <&- >&- 2>&-
status=$?
: > case.stderr
ended_as "standard streams closed" 0 "" long-table.txt long-out.txt
check "standard streams closed: the table" cmp -s long-table.txt long-table.expected
check "standard streams closed: the output" cmp -s long-out.txt long-out.expected

# Two runs into one OUTPUT at once: one whole output.
before=$(checksums)
"$plenvik" -q big.def big-table.txt big.raw shared.txt 2> case.stderr &
first=$!
"$plenvik" -q big.def big-table.txt big.raw shared.txt 2>> case.stderr
second_status=$?
wait "$first"
status=$(($? + second_status))
ended_as "two runs into one OUTPUT" 0 "" big-table.txt shared.txt
check "two runs into one OUTPUT: one whole output" cmp -s shared.txt big.expected

# Stopped midway: the earlier table and output stay.
run_stopped INT -q def table.txt fifo out.txt
ended_as "Ctrl-C midway" 130 "plenvik: Error: Conversion of 'fifo' stopped."
run_stopped TERM -q big.def big.table fifo big.expected
ended_as "SIGTERM midway" 143 "plenvik: Error: Conversion of 'fifo' stopped."

# Another program writes OUTPUT while the conversion runs; the stop then
# leaves that program's file.
meanwhile() { echo "another program's" > taken.txt; }
run_stopped INT -q def table.txt fifo taken.txt
meanwhile() { :; }
ended_as "OUTPUT written meanwhile, then Ctrl-C" 130 \
  "plenvik: Error: Conversion of 'fifo' stopped." taken.txt
check "OUTPUT written meanwhile: that file stays" test "$(cat taken.txt)" == "another program's"

# A table that cannot be written fails the conversion, whose output is whole.
run -q def /dev/full raw full-out.txt
ended_as "table on a full device" 1 "plenvik: Error: Writing '/dev/full' failed." full-out.txt
check "table on a full device: the output is whole" cmp -s full-out.txt expected-columns
run -q def "" raw empty-out.txt
ended_as "table path empty" 1 "plenvik: Error: Cannot open '' for writing." empty-out.txt
check "table path empty: the output is whole" cmp -s empty-out.txt expected-columns

# A replaced file keeps its owner, group and mode.
if ((is_root)) && cp out.txt owned.txt && chown 65534:65534 owned.txt && chmod 640 owned.txt; then
  run -q def table.txt raw owned.txt
  ended_as "replacing another user's output" 0 "" owned.txt
  check "replaced output: owner, group and mode kept" test "$(stat -c '%u:%g %a' owned.txt)" == "65534:65534 640"
  check "replaced output: the columns" cmp -s owned.txt expected-columns
else
  echo "note: not root: owners are not tried"
fi

finish
