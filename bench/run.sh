#!/usr/bin/env bash
# Converts generated logs of both benchmark instruments with plenvik (column
# text, and MAT-file with --format=mat), with the Octave and numpy scripts a
# user would otherwise write, and with the floors (cat of the log; formatting
# the binary values with std::to_chars alone), and prints wall time,
# throughput and peak memory side by side. Then, in a second table, the whole
# trip from raw log to columns in Octave's workspace (bench/octave_trips.m):
# text and `load`, MAT-file and `load`, plenvik_read, and the floors of that
# session (`load` of the MAT-file alone, the columns' arrays made alone).
#
#   bench/run.sh [MEGABYTES]   logs of that size (default 50), all contenders
#   bench/run.sh large         logs of 4.2 GB, plenvik (text and MAT) and the
#                              floors only: memory stays bounded whatever the
#                              log's size, and the MAT-file loads
#   bench/run.sh fast          logs of 64 MiB, plenvik with its default
#                              threads and with one, the baseline binary
#                              when present, dd and cat; best of five runs
#                              each (the machine is shared)
#   bench/run.sh 50 plenvik cat   only the contenders named
#   PLENVIK=path bench/run.sh  times that plenvik build instead of this tree's,
#                              e.g. to compare two in one sitting
#   BASELINE=path bench/run.sh fast
#                              the "baseline" rows time that plenvik build
#                              (default out/baseline-plenvik, an earlier build
#                              kept there by hand); without it they are skipped
#                              with a note
#
# Rows: "plenvik" uses the default threads (one per core for a large
# delimited log), "plenvik 1 thread" passes --threads=1; "dd" copies the log
# to a file in 1 MiB blocks, the floor of reading and writing those bytes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mode=${1:-50}
shift $(($# > 0 ? 1 : 0))
bash scripts/install-deps.sh build bench octave
bash scripts/configure.sh out/build-bench -DPLENVIK_BUILD_BENCH=ON -DPLENVIK_BUILD_TESTS=OFF \
  -DPLENVIK_BUILD_LAUNCHER=OFF -DPLENVIK_MEX=OCTAVE -DPLENVIK_MAT=ON -DCMAKE_BUILD_TYPE=Release
cmake --build out/build-bench -j2 --target plenvik plenvik_read_mex generate_logs format_floor \
  > out/build-bench.log 2>&1 || { cat out/build-bench.log; exit 1; }

work=out/bench
mkdir -p "$work"
repeats=1
if [[ "$mode" == large ]]; then
  megabytes=4200; contenders=(plenvik plenvik-1t plenvik-mat dd cat)
elif [[ "$mode" == fast ]]; then
  megabytes=67; repeats=5; contenders=(plenvik plenvik-1t dd cat baseline)
else
  megabytes=$mode; contenders=(plenvik plenvik-1t plenvik-mat octave numpy dd cat floor)
fi
(($# > 0)) && contenders=("$@")
baseline=${BASELINE:-out/baseline-plenvik}
if [[ " ${contenders[*]} " == *" baseline "* && ! -x "$baseline" ]]; then
  echo "bench/run.sh: no baseline binary at '$baseline': its rows are skipped" \
    "(BASELINE=path names a plenvik build to compare with)" >&2
  without=()
  for contender in "${contenders[@]}"; do [[ "$contender" == baseline ]] || without+=("$contender"); done
  contenders=("${without[@]}")
fi
plenvik=${PLENVIK:-out/build-bench/programs/plenvik}
octave=(octave-cli --no-gui --no-history --norc --quiet)
trips=()

# output-name command... -> "seconds peak-KiB cpu-seconds": the best wall time
# of $repeats runs, with that run's processor time (user + system), which
# other work on a shared machine disturbs less than the wall time.
measure() {
  local out=$1
  shift
  local best="" bestCpu="" peak=0 seconds kib user system
  for ((run = 0; run < repeats; run++)); do
    /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" > "$work/$out.stdout" 2> "$work/$out.stderr" ||
      { echo "failed: $*" >&2; cat "$work/$out.stderr" >&2; return 1; }
    read -r seconds kib user system < "$work/time"
    if [[ -z "$best" ]] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$seconds
      bestCpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
    fi
    ((kib > peak)) && peak=$kib
  done
  echo "$best $peak $bestCpu"
}

printf '| log | contender | wall (s) | MB/s of log | CPU (s) | peak memory (MiB) | output |\n'
printf '|---|---|---:|---:|---:|---:|---|\n'
for kind in binary delimited; do
  log="$work/$kind-$megabytes.raw"
  [[ -f "$log" ]] || out/build-bench/bench/generate_logs "$kind" "$log" "$megabytes"
  bytes=$(stat -c %s "$log")
  for contender in "${contenders[@]}"; do
    result="$work/$kind.$contender.out"
    same=""
    case "$contender" in
      plenvik) read -r seconds peak cpu < <(measure "$kind.$contender" "$plenvik" \
                 "bench/$kind.def" "$work/$kind.table" "$log" "$result"); same="(reference)" ;;
      plenvik-1t) read -r seconds peak cpu < <(measure "$kind.$contender" "$plenvik" \
                 --threads=1 "bench/$kind.def" "$work/$kind.table1" "$log" "$result") ;;
      plenvik-mat) read -r seconds peak cpu < <(measure "$kind.$contender" "$plenvik" \
                     --format=mat "bench/$kind.def" "$work/$kind.table" "$log" "$work/$kind.mat")
                   # The MAT-file loads, with as many rows as the text has lines.
                   rows=$("${octave[@]}" --eval "m = load('$work/$kind.mat'); \
                            printf('%d', m.plenvik_info.frames_converted)")
                   [[ "$rows" == "$(wc -l < "$work/$kind.plenvik.out")" ]] && same="loads, same rows" ||
                     same="DIFFERS ($rows rows)"
                   rm -f "$work/$kind.mat" ;;
      baseline) read -r seconds peak cpu < <(measure "$kind.$contender" "$baseline" \
                 "bench/$kind.def" "$work/$kind.table0" "$log" "$result") ;;
      dd) read -r seconds peak cpu < <(measure "$kind.$contender" dd if="$log" of="$result" bs=1M status=none) ; same="(floor)" ;;
      octave) read -r seconds peak cpu < <(measure "$kind.$contender" "${octave[@]}" \
                --eval "addpath('$root/bench'); octave_$kind('$log', '$result')") ;;
      numpy) read -r seconds peak cpu < <(measure "$kind.$contender" /usr/bin/python3 "bench/numpy_$kind.py" "$log" "$result") ;;
      cat) read -r seconds peak cpu < <(measure "$kind.$contender" sh -c 'cat "$1" > "$2"' cat "$log" "$result") ; same="(floor)" ;;
      floor)
        [[ "$kind" == binary ]] || continue
        read -r seconds _ < <(out/build-bench/bench/format_floor "$log")
        cpu="-"
        peak="-"; same="(floor: formatting only)" ;;
    esac
    if [[ -z "$same" ]]; then
      table="$work/$kind.table"
      case "$contender" in plenvik-1t) table="$work/$kind.table1" ;; baseline) table="$work/$kind.table0" ;; esac
      if cmp -s "$result" "$work/$kind.plenvik.out" && cmp -s "$work/$kind.$contender.stdout" "$work/$kind.plenvik.stdout" &&
         cmp -s "$table" "$work/$kind.table"; then
        same="same bytes"
      else
        same="DIFFERS"
      fi
    fi
    throughput=$(awk -v b="$bytes" -v s="$seconds" 'BEGIN { printf "%.0f", (s > 0 ? b / 1e6 / s : 0) }')
    memory=$([[ "$peak" == - ]] && echo - || awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')
    [[ "$contender" == plenvik-1t ]] && contender="plenvik 1 thread"
    printf '| %s %s MB | %s | %s | %s | %s | %s | %s |\n' "$kind" "$megabytes" "$contender" "$seconds" "$throughput" "$cpu" "$memory" "$same"
  done
  if [[ "$mode" != large && "$mode" != fast ]]; then
    trips+=("$kind $megabytes MB|$("${octave[@]}" --eval "addpath('$root/bench'); \
      addpath('$root/out/build-bench/mex'); octave_trips('$root/out/build-bench/programs/plenvik', \
      '$root/bench/$kind.def', '$root/$log', '$root/$work')" | tr '\n' '|')")
  fi
  rm -f "$work/$kind".*.out
done

if ((${#trips[@]} > 0)); then
  # The scripts' wall times above already take the log to their text; their
  # own trip to the workspace is no shorter.
  printf '\n| log | raw log to columns in Octave | seconds (in one Octave session) | rows |\n'
  printf '|---|---|---:|---:|\n'
  for trip in "${trips[@]}"; do
    IFS='|' read -ra parts <<< "$trip"
    for part in "${parts[@]:1}"; do
      read -r name seconds rows <<< "$part"
      [[ -n "$name" ]] && printf '| %s | %s | %s | %s |\n' "${parts[0]}" "$name" "$seconds" "$rows"
    done
  done
fi
