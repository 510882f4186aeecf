#!/usr/bin/env bash
# Times commands the way both bench scripts do: each command RUNS times, the
# commands taking turns (a, b, c, then b, c, a, ...) so that a shared machine's changing
# load falls on all of them alike, each run under /usr/bin/time.
#
#   bench/timing.sh [-n RUNS] [-d DIR] [-b BEFORE] -- LABEL COMMAND... [::: LABEL COMMAND...]
#
# Prints one line per command, in the order given:
#   LABEL BEST MEDIAN CPU PEAK USER SYS
# BEST and MEDIAN: wall seconds of the fastest run and the median of all runs;
# CPU: the fastest run's processor seconds (user + system, every thread),
# which other work on the machine disturbs less than the wall time; PEAK: the
# largest peak resident memory of any run, in KiB; USER and SYS: the fastest
# run's share of CPU. Each command's standard output and error of its last run
# are kept in DIR/LABEL.stdout and DIR/LABEL.stderr (DIR defaults to a
# temporary folder, removed at the end). BEFORE is a shell command run,
# untimed, before every run (e.g. dropping a file's cached pages). A command
# that fails stops the timing with its standard error and status 1.
set -euo pipefail
runs=3 dir="" before=""
while (($# > 0)); do
  case "$1" in
    -n) runs=$2; shift 2 ;;
    -d) dir=$2; shift 2 ;;
    -b) before=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "timing.sh: unknown option '$1'" >&2; exit 2 ;;
  esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "timing.sh: RUNS must be a positive count, not '$runs'" >&2; exit 2; }
(($# >= 2)) || { echo "usage: timing.sh [-n RUNS] [-d DIR] [-b BEFORE] -- LABEL COMMAND... [::: LABEL COMMAND...]" >&2; exit 2; }
if [[ -z "$dir" ]]; then
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
fi
mkdir -p "$dir"

# The commands, split at ":::", kept as NUL-separated words in files so that
# any argument survives unchanged.
labels=()
current=()
flush() {
  ((${#current[@]} >= 2)) || { echo "timing.sh: a label without a command" >&2; exit 2; }
  [[ "${current[0]}" =~ ^[A-Za-z0-9._@+-]+$ ]] ||
    { echo "timing.sh: a label is one word of letters, digits and ._@+-, not '${current[0]}'" >&2; exit 2; }
  [[ " ${labels[*]} " != *" ${current[0]} "* ]] || { echo "timing.sh: label '${current[0]}' given twice" >&2; exit 2; }
  labels+=("${current[0]}")
  printf '%s\0' "${current[@]:1}" > "$dir/${current[0]}.command"
  : > "$dir/${current[0]}.times"
  current=()
}
for word in "$@"; do
  if [[ "$word" == ::: ]]; then flush; else current+=("$word"); fi
done
flush

# Each run's turn begins one command further on, so that no command always
# follows the same one: what a command leaves behind (pages to write back,
# memory to give again) would otherwise weigh on its follower alone.
for ((run = 0; run < runs; run++)); do
  for ((turn = 0; turn < ${#labels[@]}; turn++)); do
    label=${labels[$(((run + turn) % ${#labels[@]}))]}
    mapfile -d '' command < "$dir/$label.command"
    [[ -z "$before" ]] || bash -c "$before"
    # The wall time from bash's microsecond clock: /usr/bin/time's own is
    # in hundredths, coarse for runs of a tenth of a second.
    start=$EPOCHREALTIME
    if ! /usr/bin/time -f "%U %S %M" -o "$dir/$label.time" "${command[@]}" \
         > "$dir/$label.stdout" 2> "$dir/$label.stderr"; then
      echo "timing.sh: $label failed: ${command[*]}" >&2
      cat "$dir/$label.stderr" >&2
      exit 1
    fi
    # /usr/bin/time puts a note before its figures when the command was
    # stopped by a signal; its last line holds them.
    end=$EPOCHREALTIME
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }') $(tail -n 1 "$dir/$label.time")" \
      >> "$dir/$label.times"
  done
done

for label in "${labels[@]}"; do
  sort -g -k1,1 "$dir/$label.times" | awk -v label="$label" '
    { wall[NR] = $1; user[NR] = $2; sys[NR] = $3; if ($4 > peak) peak = $4 }
    END {
      median = NR % 2 ? wall[(NR + 1) / 2] : (wall[NR / 2] + wall[NR / 2 + 1]) / 2
      printf "%s %.3f %.3f %.3f %d %.3f %.3f\n", label, wall[1], median, user[1] + sys[1], peak, user[1], sys[1]
    }'
done
