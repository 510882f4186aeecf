#!/usr/bin/env bash
# Converts logs that hold a long stretch without a header and the example log
# of each instrument after it, with plenvik and with the floors `cat` and
# `dd bs=1M` (both to /dev/null), checks plenvik's output against the
# example's expected columns, and prints wall, user and system time and peak
# memory side by side. Two stretches:
#   hole  MEGABYTES (MiB) of zero bytes, stored sparse (`truncate`): nothing is on
#         the disk, so reading it costs only the kernel's copying
#   run   a tenth of that of the header's first character, written out: every
#         byte is a candidate for the search
# Each contender runs RUNS times (default 3) and the fastest run is shown,
# first with the log in the page cache, then, for the hole, with the log's
# pages dropped before each run: the first read of a hole makes the kernel
# zero fresh page-cache pages, which costs several times a cached read for
# every reader alike. The logs are deleted at the end.
#
#   bench/sparse.sh [MEGABYTES]   (default 4700)
#   PLENVIK=path bench/sparse.sh  times that plenvik build instead of this
#                                 tree's, e.g. to compare two in one sitting
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
megabytes=${1:-4700}
runs=${RUNS:-3}
bash scripts/install-deps.sh build bench
if [[ -z "${PLENVIK:-}" ]]; then
  bash scripts/configure.sh out/build-bench -DPLENVIK_BUILD_BENCH=ON -DPLENVIK_BUILD_TESTS=OFF \
    -DPLENVIK_BUILD_LAUNCHER=OFF -DPLENVIK_MEX=OFF -DCMAKE_BUILD_TYPE=Release
  cmake --build out/build-bench -j2 --target plenvik > out/build-bench.log 2>&1 ||
    { cat out/build-bench.log; exit 1; }
  PLENVIK=out/build-bench/programs/plenvik
fi

work=out/bench-sparse
mkdir -p "$work"
log="$work/log.raw"
trap 'rm -f "$log" "$work"/*.out' EXIT

# contender kind -> "wall user sys peak-KiB" of one run
run_once() {
  local contender=$1 kind=$2
  case "$contender" in
    plenvik) /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$PLENVIK" "examples/$kind/instrument.def" \
               "$work/$kind.table" "$log" "$work/$kind.out" > "$work/$kind.stdout" 2> "$work/$kind.stderr" ||
               { echo "plenvik failed:" >&2; cat "$work/$kind.stderr" >&2; return 1; } ;;
    cat) /usr/bin/time -f "%e %U %S %M" -o "$work/time" sh -c 'exec cat "$1" > /dev/null' sh "$log" ;;
    dd) /usr/bin/time -f "%e %U %S %M" -o "$work/time" dd if="$log" of=/dev/null bs=1M status=none ;;
  esac
  cat "$work/time"
}

# The fastest of `runs` runs; `cold` drops the log's cached pages before each.
fastest() {
  local contender=$1 kind=$2 cache=$3 best="" result
  for ((run = 0; run < runs; ++run)); do
    [[ "$cache" == cold ]] && dd if="$log" iflag=nocache count=0 status=none
    result=$(run_once "$contender" "$kind")
    if [[ -z "$best" ]] || awk -v a="${result%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
      best=$result
    fi
  done
  echo "$best"
}

# plenvik's columns and messages must be those of the example log alone.
output_check() {
  local kind=$1 expected_stdout=/dev/null
  [[ -f "examples/$kind/expected-stdout.txt" ]] && expected_stdout="examples/$kind/expected-stdout.txt"
  if cmp -s "$work/$kind.out" "examples/$kind/expected-columns.txt" &&
     cmp -s "$work/$kind.stdout" "$expected_stdout"; then
    echo "right"
  else
    echo "WRONG"
  fi
}

printf '| log | contender | page cache | wall (s) | user (s) | sys (s) | peak memory (MiB) | output |\n'
printf '|---|---|---|---:|---:|---:|---:|---|\n'
status=0
for kind in binary delimited; do
  header=$(awk '!/^#/ && NF { print $2; exit }' "examples/$kind/instrument.def")
  for stretch in hole run; do
    rm -f "$log"
    if [[ "$stretch" == hole ]]; then
      size=$megabytes
      truncate -s "${size}M" "$log"
      label="$kind, $size MiB hole"
      caches=(warm cold)
    else
      size=$((megabytes / 10))
      head -c "$((size << 20))" < /dev/zero | tr '\0' "${header:0:1}" > "$log"
      label="$kind, $size MiB of '${header:0:1}'"
      caches=(warm)
    fi
    cat "examples/$kind/log.raw" >> "$log"
    cat "$log" > /dev/null  # into the page cache
    for cache in "${caches[@]}"; do
      for contender in plenvik cat dd; do
        result=$(fastest "$contender" "$kind" "$cache")
        read -r wall user sys peak <<< "$result"
        output="(floor)"
        if [[ "$contender" == plenvik ]]; then
          output=$(output_check "$kind")
          [[ "$output" == right ]] || status=1
        fi
        printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$label" "$contender" "$cache" \
          "$wall" "$user" "$sys" "$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')" "$output"
      done
    done
  done
done
exit "$status"
