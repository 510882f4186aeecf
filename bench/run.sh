#!/usr/bin/env bash
# Converts generated logs of both benchmark instruments with plenvik (column
# text, and MAT-file with --format=mat), with the Octave and numpy scripts a
# user would otherwise write, and with the floors (cat of the log; formatting
# the binary values with std::to_chars alone), and prints wall time,
# throughput and peak memory side by side. Then, in a second table, the whole
# trip from raw log to columns in Octave's workspace (bench/octave_trips.m):
# text and `load`, MAT-file and `load`, plenvik_read.
#
#   bench/run.sh [MEGABYTES]   logs of that size (default 50), all contenders
#   bench/run.sh large         logs of 4.2 GB, plenvik (text and MAT) and cat
#                              only: memory stays bounded whatever the log's
#                              size, and the MAT-file loads
#   bench/run.sh 50 plenvik cat   only the contenders named
#   PLENVIK=path bench/run.sh  times that plenvik build instead of this tree's,
#                              e.g. to compare two in one sitting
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
if [[ "$mode" == large ]]; then megabytes=4200; contenders=(plenvik plenvik-mat cat); else megabytes=$mode; contenders=(plenvik plenvik-mat octave numpy cat floor); fi
(($# > 0)) && contenders=("$@")
plenvik=${PLENVIK:-out/build-bench/programs/plenvik}
octave=(octave-cli --no-gui --no-history --norc --quiet)
trips=()

measure() {  # output-name command... -> "seconds peak-KiB"
  local out=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" > "$work/$out.stdout" 2> "$work/$out.stderr" ||
    { echo "failed: $*" >&2; cat "$work/$out.stderr" >&2; return 1; }
  cat "$work/time"
}

printf '| log | contender | wall (s) | MB/s of log | peak memory (MiB) | output |\n'
printf '|---|---|---:|---:|---:|---|\n'
for kind in binary delimited; do
  log="$work/$kind-$megabytes.raw"
  [[ -f "$log" ]] || out/build-bench/bench/generate_logs "$kind" "$log" "$megabytes"
  bytes=$(stat -c %s "$log")
  for contender in "${contenders[@]}"; do
    result="$work/$kind.$contender.out"
    same=""
    case "$contender" in
      plenvik) read -r seconds peak < <(measure "$kind.$contender" "$plenvik" \
                 "bench/$kind.def" "$work/$kind.table" "$log" "$result"); same="(reference)" ;;
      plenvik-mat) read -r seconds peak < <(measure "$kind.$contender" "$plenvik" \
                     --format=mat "bench/$kind.def" "$work/$kind.table" "$log" "$work/$kind.mat")
                   # The MAT-file loads, with as many rows as the text has lines.
                   rows=$("${octave[@]}" --eval "m = load('$work/$kind.mat'); \
                            printf('%d', m.plenvik_info.frames_converted)")
                   [[ "$rows" == "$(wc -l < "$work/$kind.plenvik.out")" ]] && same="loads, same rows" ||
                     same="DIFFERS ($rows rows)"
                   rm -f "$work/$kind.mat" ;;
      octave) read -r seconds peak < <(measure "$kind.$contender" "${octave[@]}" \
                --eval "addpath('$root/bench'); octave_$kind('$log', '$result')") ;;
      numpy) read -r seconds peak < <(measure "$kind.$contender" /usr/bin/python3 "bench/numpy_$kind.py" "$log" "$result") ;;
      cat) read -r seconds peak < <(measure "$kind.$contender" sh -c 'cat "$1" > "$2"' cat "$log" "$result") ; same="(floor)" ;;
      floor)
        [[ "$kind" == binary ]] || continue
        read -r seconds _ < <(out/build-bench/bench/format_floor "$log")
        peak="-"; same="(floor: formatting only)" ;;
    esac
    if [[ -z "$same" ]]; then
      if cmp -s "$result" "$work/$kind.plenvik.out" && cmp -s "$work/$kind.$contender.stdout" "$work/$kind.plenvik.stdout"; then
        same="same bytes"
      else
        same="DIFFERS"
      fi
    fi
    throughput=$(awk -v b="$bytes" -v s="$seconds" 'BEGIN { printf "%.0f", (s > 0 ? b / 1e6 / s : 0) }')
    memory=$([[ "$peak" == - ]] && echo - || awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')
    printf '| %s %s MB | %s | %s | %s | %s | %s |\n' "$kind" "$megabytes" "$contender" "$seconds" "$throughput" "$memory" "$same"
  done
  if [[ "$mode" != large ]]; then
    trips+=("$kind $megabytes MB|$("${octave[@]}" --eval "addpath('$root/bench'); \
      addpath('$root/out/build-bench/conversion/mex'); octave_trips('$root/out/build-bench/programs/plenvik', \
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
