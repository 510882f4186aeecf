#!/usr/bin/env bash
# Ctrl-C in Octave stops plenvik_read and plenvik on a log that never ends
# (/dev/zero): each reports the stop, Octave is back at its prompt with the
# session alive, and plenvik_read leaves nothing in the workspace. A
# termination request (SIGTERM), which Octave honours by ending, stops
# either function too, and Octave then ends, leaving no temporary file.
#
#   interrupt_test.sh OCTAVE_CLI MEX_DIR EXAMPLES_DIR
set -u
octave=$1
mex_dir=$(cd "$2" && pwd)
examples=$(cd "$3" && pwd)

scratch=$(mktemp -d)
mkdir "$scratch/work" "$scratch/home"
cp -R "$examples"/. "$scratch/work"
cd "$scratch/work"
export HOME="$scratch/home"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_STATE_HOME OCTAVE_HISTFILE
# Job control: a background job that starts with SIGINT ignored could not be
# interrupted.
set -m
pid=
trap 'exec 3>&- 2> /dev/null; [[ -n "$pid" ]] && kill -KILL $pid 2> /dev/null; rm -rf "$scratch"' EXIT

# Starts an Octave session whose commands are written to descriptor 3.
start_octave() {
  rm -f "$scratch/commands"
  mkfifo "$scratch/commands"
  "$octave" --no-gui --norc --quiet --no-history --interactive --no-line-editing \
    < "$scratch/commands" > "$scratch/stdout" 2> "$scratch/stderr" &
  pid=$!
  exec 3> "$scratch/commands"
  echo "addpath('$mex_dir'); disp('ready')" >&3
  await stdout ready || problems+=("Octave did not start")
}

# Waits up to 20 s for `line` in the file `stream`.
await() {
  for _ in $(seq 200); do
    grep -qF "$2" "$scratch/$1" && return 0
    kill -0 $pid 2> /dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Waits up to 10 s for Octave to end; true when it did (a process that ended
# but was not waited for yet is a zombie, which kill -0 still finds).
ended() {
  local state
  for _ in $(seq 100); do
    state=$(ps -o stat= -p $pid 2> /dev/null)
    if [[ -z "$state" || "$state" == Z* ]]; then
      wait $pid 2> /dev/null
      return 0
    fi
    sleep 0.1
  done
  return 1
}

problems=()
start_octave
stopped="plenvik: Error: Conversion of '/dev/zero' stopped."
echo "columns = plenvik_read('binary/instrument.def', '/dev/zero');" >&3
sleep 1
kill -INT $pid
await stderr "plenvik_read: $stopped" || problems+=("plenvik_read did not stop")
echo "disp(sprintf('alive, columns exists: %d', exist('columns', 'var')))" >&3
await stdout 'alive, columns exists: 0' || problems+=("no prompt after plenvik_read")
echo "plenvik('delimited/instrument.def', 't.txt', '/dev/zero', 'c.txt');" >&3
sleep 1
kill -INT $pid
await stderr "$stopped" || problems+=("plenvik did not stop")
echo "disp('alive after plenvik')" >&3
await stdout 'alive after plenvik' || problems+=("no prompt after plenvik")
echo "exit" >&3
exec 3>&-
# A conversion that never stopped keeps Octave from its exit.
ended || problems+=("Octave did not exit")

# label|command|the stop's message on standard error (plenvik_read's would be
# its MATLAB error, which Octave, ending, never shows)
for termination in \
    "plenvik_read|columns = plenvik_read('binary/instrument.def', '/dev/zero');|" \
    "plenvik|plenvik('binary/instrument.def', 'term.txt', '/dev/zero', 'term.out');|$stopped"; do
  IFS='|' read -r label command message <<< "$termination"
  start_octave
  echo "$command" >&3
  sleep 1
  kill -TERM $pid
  ended || problems+=("SIGTERM: Octave did not end during $label")
  [[ -z "$message" ]] || grep -qF "$message" "$scratch/stderr" ||
    problems+=("SIGTERM: $label did not report its stop")
  leftovers=$(ls | grep -F '.partial-' || true)
  [[ -z "$leftovers" ]] || problems+=("SIGTERM: $label left $leftovers")
  exec 3>&-
  kill -KILL $pid 2> /dev/null
done

if ((${#problems[@]})); then
  printf 'FAIL: %s\n' "${problems[@]}"
  echo "-- standard output:"; cat "$scratch/stdout"
  echo "-- standard error:"; cat "$scratch/stderr"
  exit 1
fi
echo "interrupt: ok"
