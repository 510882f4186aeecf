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
# Each contender runs RUNS times (default 3), the contenders taking turns
# (bench/timing.sh), and the fastest run is shown, first with the log in the
# page cache, then, for the hole, with the log's pages dropped before each
# run: the first read of a hole makes the kernel zero fresh page-cache pages,
# which costs several times a cached read for every reader alike. The logs are
# deleted at the end.
#
#   bench/sparse.sh [--vs COMMIT] [MEGABYTES]   (default 4700)
#   --vs COMMIT                   builds COMMIT too (out/build-bench-sparse-vs)
#                                 and times its plenvik beside this tree's, the
#                                 two taking turns, as "plenvik@COMMIT"
#   PLENVIK=path bench/sparse.sh  times that plenvik build instead of this
#                                 tree's
#
# This script builds in out/build-bench-sparse only (bench/run.sh has its own
# folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
vs=""
if [[ "${1:-}" == --vs ]]; then
  (($# >= 2)) || { echo "bench/sparse.sh: --vs needs a commit" >&2; exit 2; }
  vs=$2
  shift 2
fi
megabytes=${1:-4700}
[[ "$megabytes" =~ ^[1-9][0-9]*$ ]] || { echo "bench/sparse.sh: MEGABYTES is a count, not '$megabytes'" >&2; exit 2; }
runs=${RUNS:-3}
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "bench/sparse.sh: RUNS is a count, not '$runs'" >&2; exit 2; }
if [[ -n "$vs" ]]; then
  tag=$(git rev-parse --short --verify --quiet "$vs^{commit}") ||
    { echo "bench/sparse.sh: no commit '$vs' to time beside this tree" >&2; exit 2; }
fi
bash scripts/install-deps.sh build bench
if [[ -z "${PLENVIK:-}" ]]; then
  bash bench/build.sh build-bench-sparse -DPLENVIK_MEX=OFF -- plenvik
  PLENVIK=out/build-bench-sparse/programs/plenvik
fi
old=""
if [[ -n "$vs" ]]; then
  bash bench/build.sh build-bench-sparse-vs --commit "$vs" -DPLENVIK_MEX=OFF -- plenvik
  old=out/build-bench-sparse-vs/programs/plenvik
fi

work=out/bench-sparse
mkdir -p "$work"
log="$work/log.raw"
trap 'rm -f "$log" "$work"/*.out' EXIT

# plenvik's columns and messages must be those of the example log alone.
output_check() {
  local kind=$1 label=$2 expected_stdout=/dev/null
  [[ -f "examples/$kind/expected-stdout.txt" ]] && expected_stdout="examples/$kind/expected-stdout.txt"
  if cmp -s "$work/$kind.$label.out" "examples/$kind/expected-columns.txt" &&
     cmp -s "$work/timing/$label.stdout" "$expected_stdout"; then
    echo "right"
  else
    echo "WRONG"
  fi
}

printf '| log | contender | page cache | wall (s) | median (s) | user (s) | sys (s) | peak memory (MiB) | output |\n'
printf '|---|---|---|---:|---:|---:|---:|---:|---|\n'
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
    arguments=(plenvik "$PLENVIK" "examples/$kind/instrument.def" "$work/$kind.table" "$log"
               "$work/$kind.plenvik.out")
    [[ -z "$old" ]] || arguments+=(::: "plenvik@$tag" "$old" "examples/$kind/instrument.def"
                                   "$work/$kind.table" "$log" "$work/$kind.plenvik@$tag.out")
    arguments+=(::: cat sh -c 'exec cat "$1" > /dev/null' sh "$log"
                ::: dd dd if="$log" of=/dev/null bs=1M status=none)
    for cache in "${caches[@]}"; do
      before=""
      [[ "$cache" == cold ]] && before="dd if='$log' iflag=nocache count=0 status=none"
      rm -rf "$work/timing"
      timings=$(bash bench/timing.sh -n "$runs" -d "$work/timing" -b "$before" -- "${arguments[@]}") ||
        exit 1
      while read -r contender best median _ peak user sys; do
        output="(floor)"
        if [[ "$contender" == plenvik* ]]; then
          output=$(output_check "$kind" "$contender")
          [[ "$output" == right ]] || status=1
        fi
        printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$label" "$contender" "$cache" \
          "$best" "$median" "$user" "$sys" "$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')" "$output"
      done <<< "$timings"
    done
  done
done
exit "$status"
