#!/usr/bin/env bash
# Ctrl-C (SIGINT) and SIGTERM stop a conversion that would not end by itself
# (a FIFO held open without data, /dev/zero): plenvik reports the stop, exits
# with 128 + the signal's number, and the output leaves no file behind: the
# column text and a MAT-file alike take their name only when complete.
#
#   stop_signals.sh PLENVIK EXAMPLES_DIR HAVE_MAT(0|1)
set -u
plenvik=$1
examples=$(cd "$2" && pwd)
have_mat=$3
scratch=$(mktemp -d)
trap 'exec 3>&-; rm -rf "$scratch"' EXIT
cd "$scratch"
cp "$examples"/binary/instrument.def binary.def
cp "$examples"/delimited/instrument.def delimited.def
failures=()
# Job control, so that the background conversions do not start with SIGINT
# ignored, as a shell's background jobs otherwise do.
set -m

# Starts a conversion, sends `signal` once it is reading, and checks the exit
# status, the message and what is left in the folder.
#   stops SIGNAL STATUS DEFINITION RAW OUTPUT LEFT_IN_FOLDER [OPTION]...
stops() {
  local signal=$1 expected=$2 definition=$3 raw=$4 output=$5 expected_left=$6
  shift 6
  mkdir out
  "$plenvik" "$@" "$definition" out/table.txt "$raw" "out/$output" > stdout 2> stderr &
  local pid=$!
  sleep 1
  kill "-$signal" "$pid"
  # A stop takes about a read; a conversion still running after ten seconds
  # did not stop.
  local waited=0
  while kill -0 "$pid" 2> /dev/null && ((waited < 100)); do
    sleep 0.1
    ((waited++))
  done
  if kill -0 "$pid" 2> /dev/null; then
    failures+=("$signal $raw $*: still running")
    kill -KILL "$pid"
  fi
  wait "$pid"
  local status=$?
  local label="$signal $raw $output $*"
  [[ $status == "$expected" ]] || failures+=("$label: exit status $status: $(cat stderr)")
  [[ "$(cat stderr)" == "plenvik: Error: Conversion of '$raw' stopped." ]] ||
    failures+=("$label: stderr $(cat stderr)")
  local left
  left=$(cd out && ls -A | tr '\n' ' ')
  [[ "$left" == "$expected_left" ]] || failures+=("$label: left in the folder: $left")
  rm -rf out
}

mkfifo fifo
# Held open for writing, with nothing written: reading it blocks.
exec 3<> fifo

stops INT 130 binary.def /dev/zero columns.txt "table.txt " -q
stops TERM 143 delimited.def /dev/zero columns.txt "table.txt " -q
stops INT 130 delimited.def fifo columns.txt "table.txt " -q --threads=1
stops INT 130 delimited.def /dev/zero columns.txt "table.txt " -q --threads=2
if [[ "$have_mat" == 1 ]]; then
  stops INT 130 binary.def fifo columns.mat "table.txt " -q --format=mat
  stops INT 130 delimited.def /dev/zero columns.mat "table.txt " -q --format=mat
fi

if ((${#failures[@]})); then
  printf 'FAIL: %s\n' "${failures[@]}"
  exit 1
fi
echo "stop signals: ok"
