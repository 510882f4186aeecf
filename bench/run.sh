#!/usr/bin/env bash
# Converts generated logs of both benchmark instruments with plenvik (column
# text, MAT-file, netCDF file), with what a user would otherwise run (the
# Octave and numpy scripts that write the same text; the strongest numpy and
# pandas readers of bench/peers/ against plenvik.read), and with the floors
# (dd, cp and cat of the log; formatting the binary values with std::to_chars
# alone), and prints wall time, processor time and peak memory side by side.
# Every timing goes through bench/timing.sh, the contenders of one log taking
# turns run by run.
#
#   bench/run.sh [OPTIONS] [SIZE] [CONTENDER...]
#     SIZE     megabytes (default 50), or 64M, 256M, 1G (MiB, GiB); all
#              contenders, one run each, and the trip into Octave
#     large    logs of 4.2 GB, plenvik (text and MAT) and the floors only:
#              memory stays bounded whatever the log's size
#     fast     logs of 64 MiB, plenvik with its default threads and with one,
#              the baseline binary when present, dd and cat; five runs each
#     ratios [SIZE]
#              logs of 64M (or SIZE), five runs each: plenvik against its peers
#              and floors, and a table of the ratios that bench/README.md keeps
#   CONTENDER...  only those named (plenvik plenvik-1t plenvik-2t plenvik-mat
#              plenvik-netcdf peers octave numpy dd cp cat floor baseline)
#   --runs N   runs of each contender (the best and the median are shown)
#   --vs COMMIT
#              builds COMMIT too (its own folder, out/build-bench-run-vs) and times
#              each plenvik row of it right beside this tree's, the two taking
#              turns, as "CONTENDER@COMMIT"
#   PLENVIK=path bench/run.sh   times that plenvik build instead of this tree's
#   BASELINE=path bench/run.sh fast
#              the "baseline" rows time that plenvik build (default
#              out/baseline-plenvik); without it they are skipped with a note
#
# This script builds in out/build-bench-run only (bench/sparse.sh has its own
# folder), and keeps its logs and outputs in out/bench.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

runs="" vs=""
while (($# > 0)); do
  case "$1" in
    --runs | --vs)
      (($# >= 2)) || { echo "bench/run.sh: $1 needs a value" >&2; exit 2; }
      [[ "$1" == --runs ]] && runs=$2 || vs=$2
      shift 2 ;;
    *) break ;;
  esac
done
mode=${1:-50}
shift $(($# > 0 ? 1 : 0))
ratios=false
if [[ "$mode" == ratios ]]; then
  ratios=true
  size=64M
  if (($# > 0)) && [[ "$1" =~ ^[0-9]+[MG]?$ ]]; then size=$1; shift; fi
fi

work=out/bench
mkdir -p "$work"
repeats=1
if [[ "$mode" == large ]]; then
  size=4200; contenders=(plenvik plenvik-1t plenvik-mat dd cat)
elif [[ "$mode" == fast ]]; then
  size=64M; repeats=5; contenders=(plenvik plenvik-1t dd cat baseline)
elif $ratios; then
  repeats=5; contenders=(plenvik plenvik-1t plenvik-2t plenvik-mat plenvik-netcdf peers dd cp)
else
  size=$mode; contenders=(plenvik plenvik-1t plenvik-mat octave numpy peers dd cat floor)
fi
[[ "$size" =~ ^[1-9][0-9]*[MG]?$ ]] || { echo "bench/run.sh: no such size or mode '$size'" >&2; exit 2; }
(($# > 0)) && contenders=("$@")
for contender in "${contenders[@]}"; do
  case "$contender" in
    plenvik | plenvik-1t | plenvik-2t | plenvik-mat | plenvik-netcdf | peers | octave | numpy | dd | cp | \
      cat | floor | baseline) ;;
    *) echo "bench/run.sh: no contender '$contender'" >&2; exit 2 ;;
  esac
done
if [[ -n "$runs" ]]; then
  [[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "bench/run.sh: --runs takes a count, not '$runs'" >&2; exit 2; }
  repeats=$runs
fi
if [[ -n "$vs" ]]; then
  tag=$(git rev-parse --short --verify --quiet "$vs^{commit}") ||
    { echo "bench/run.sh: no commit '$vs' to time beside this tree" >&2; exit 2; }
fi

bash scripts/install-deps.sh build bench octave python
build=out/build-bench-run
bash bench/build.sh build-bench-run -DPLENVIK_BUILD_BENCH=ON -DPLENVIK_MEX=OCTAVE -DPLENVIK_MAT=ON \
  -- plenvik plenvik_read_mex plenvik_mat_module plenvik_netcdf_module plenvik_python generate_logs \
  format_floor
old=""
if [[ -n "$vs" ]]; then
  bash bench/build.sh build-bench-run-vs --commit "$vs" -DPLENVIK_MEX=OFF \
    -- plenvik plenvik_mat_module plenvik_netcdf_module
  old=out/build-bench-run-vs/programs/plenvik
fi

baseline=${BASELINE:-out/baseline-plenvik}
plenvik=${PLENVIK:-$build/programs/plenvik}
octave=(octave-cli --no-gui --no-history --norc --quiet)
trips=()
declare -A result  # kind.contender -> "best median cpu peak"

# Sets `command` to the command line of a contender for a log: this tree's
# plenvik, or the other build's for "CONTENDER@COMMIT".
command_of() {
  local contender=$1 kind=$2 log=$3 program=$plenvik
  if [[ "$contender" == *@* ]]; then
    program=$old
    contender=${contender%@*}
  fi
  local out="$work/$kind.${1//@/-}"
  case "$contender" in
    plenvik) command=("$program" "bench/$kind.def" "$out.table" "$log" "$out.out") ;;
    plenvik-1t) command=("$program" --threads=1 "bench/$kind.def" "$out.table" "$log" "$out.out") ;;
    plenvik-2t) command=("$program" --threads=2 "bench/$kind.def" "$out.table" "$log" "$out.out") ;;
    plenvik-mat) command=("$program" --format=mat "bench/$kind.def" "$out.table" "$log" "$out.mat") ;;
    plenvik-netcdf) command=("$program" --format=netcdf "bench/$kind.def" "$out.table" "$log" "$out.nc") ;;
    baseline) command=("$baseline" "bench/$kind.def" "$out.table" "$log" "$out.out") ;;
    dd) command=(dd if="$log" of="$out.out" bs=1M status=none) ;;
    cp) command=(cp "$log" "$out.out") ;;
    cat) command=(sh -c 'cat "$1" > "$2"' cat "$log" "$out.out") ;;
    octave) command=("${octave[@]}" --eval "addpath('$root/bench'); octave_$kind('$log', '$out.out')") ;;
    numpy) command=(/usr/bin/python3 "bench/numpy_$kind.py" "$log" "$out.out") ;;
  esac
}

if [[ " ${contenders[*]} " != " peers " ]]; then
  printf '| log | contender | best (s) | median (s) | MB/s of log | CPU (s) | peak memory (MiB) | output |\n'
  printf '|---|---|---:|---:|---:|---:|---:|---|\n'
fi
peer_rows=()
for kind in binary delimited; do
  log="$work/$kind-$size.raw"
  [[ -f "$log" ]] || "$build/bench/generate_logs" "$kind" "$log" "$size"
  bytes=$(stat -c %s "$log")
  label="$kind $((bytes >> 20)) MiB"
  # Every contender that is a process, and its twin of the other build,
  # timed in one sitting, taking turns.
  timed=()
  arguments=()
  rm -rf "$work/timing"
  for contender in "${contenders[@]}"; do
    case "$contender" in
      peers | floor) continue ;;
      baseline) if [[ ! -x "$baseline" ]]; then
                  echo "bench/run.sh: no baseline binary at '$baseline': its rows are skipped" \
                    "(BASELINE=path names a plenvik build to compare with)" >&2
                  continue
                fi ;;
    esac
    names=("$contender")
    [[ -n "$old" && "$contender" == plenvik* ]] && names+=("$contender@$tag")
    for name in "${names[@]}"; do
      command_of "$name" "$kind" "$log"
      timed+=("$name")
      ((${#arguments[@]} == 0)) || arguments+=(:::)
      arguments+=("$name" "${command[@]}")
    done
  done
  if ((${#timed[@]} > 0)); then
    while read -r name best median cpu peak _; do
      result[$kind.$name]="$best $median $cpu $peak"
    done < <(bash bench/timing.sh -n "$repeats" -d "$work/timing" -- "${arguments[@]}")
    [[ -n "${result[$kind.${timed[0]}]:-}" ]] || exit 1  # timing.sh told why
  fi

  for name in "${timed[@]}" floor peers; do
    [[ " ${contenders[*]} " == *" ${name%@*} "* ]] || continue
    same=""
    case "$name" in
      floor)
        [[ "$kind" == binary ]] || continue
        read -r best _ < <("$build/bench/format_floor" "$log")
        result[$kind.floor]="$best - - -"; same="(floor: formatting only)" ;;
      peers)
        # plenvik.read and the readers of bench/peers/, checked and timed
        # in processes of their own; their rows go to a table of their own.
        while IFS= read -r row; do peer_rows+=("$row"); done < <(
          PYTHONPATH="$root/$build/python" /usr/bin/python3 bench/peers/compare.py \
            --runs "$repeats" --label "$label" "$kind" "bench/$kind.def" "$log" || true)
        continue ;;
      plenvik) same="(reference)" ;;
      dd | cp | cat) same="(floor)" ;;
      plenvik-mat*)
        # The MAT-file loads, with as many rows as the text has lines.
        rows=$("${octave[@]}" --eval "m = load('$work/$kind.${name//@/-}.mat'); \
                 printf('%d', m.plenvik_info.frames_converted)" 2> /dev/null || echo "?")
        if [[ -f "$work/$kind.plenvik.out" ]]; then
          [[ "$rows" == "$(wc -l < "$work/$kind.plenvik.out")" ]] && same="loads, same rows" ||
            same="DIFFERS ($rows rows)"
        else
          same="loads, $rows rows"
        fi ;;
      plenvik-netcdf*) same="-" ;;
      *)
        table="$work/$kind.${name//@/-}.table"
        [[ -f "$table" ]] || table="$work/$kind.plenvik.table"
        if cmp -s "$work/$kind.${name//@/-}.out" "$work/$kind.plenvik.out" &&
           cmp -s "$work/timing/$name.stdout" "$work/timing/plenvik.stdout" &&
           cmp -s "$table" "$work/$kind.plenvik.table"; then
          same="same bytes"
        else
          same="DIFFERS"
        fi ;;
    esac
    read -r best median cpu peak <<< "${result[$kind.$name]}"
    throughput=$(awk -v b="$bytes" -v s="$best" 'BEGIN { printf "%.0f", (s > 0 ? b / 1e6 / s : 0) }')
    memory=$([[ "$peak" == - ]] && echo - || awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')
    printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$label" "$name" "$best" "$median" \
      "$throughput" "$cpu" "$memory" "$same"
  done
  if [[ "$mode" != large && "$mode" != fast ]] && ! $ratios && [[ " ${contenders[*]} " == *" octave "* ]]; then
    trips+=("$label|$("${octave[@]}" --eval "addpath('$root/bench'); \
      addpath('$root/$build/mex'); octave_trips('$root/$build/programs/plenvik', \
      '$root/bench/$kind.def', '$root/$log', '$root/$work')" | tr '\n' '|')")
  fi
  rm -f "$work/$kind".*.out "$work/$kind".*.mat "$work/$kind".*.nc "$work/$kind".*.table
done

if ((${#peer_rows[@]} > 0)); then
  printf '\n| log | reader | best (s) | median (s) | CPU (s) | peak memory (MiB) | wall against plenvik.read | CPU against plenvik.read | rows |\n'
  printf '|---|---|---:|---:|---:|---:|---:|---:|---|\n'
  printf '%s\n' "${peer_rows[@]}"
fi

if $ratios; then
  # Ratios of the best wall times and of the processor times of those runs.
  printf '\n| work | plenvik | against | wall ratio | processor ratio |\n|---|---|---|---:|---:|\n'
  ratio() {
    local kind=$1 mine=$2 theirs=$3 what=$4
    [[ -n "${result[$kind.$mine]:-}" && -n "${result[$kind.$theirs]:-}" ]] || return 0
    read -r a _ ac _ <<< "${result[$kind.$mine]}"
    read -r b _ bc _ <<< "${result[$kind.$theirs]}"
    awk -v w="$what" -v m="$mine" -v t="$theirs" -v a="$a" -v b="$b" -v ac="$ac" -v bc="$bc" \
      'BEGIN { printf "| %s | %s | %s | %.2f× | %s |\n", w, m, t, a / b, (bc > 0 ? sprintf("%.2f×", ac / bc) : "-") }'
  }
  ratio binary plenvik-2t plenvik-1t "binary text, 2 threads against 1"
  ratio binary plenvik-mat cp "binary MAT-file against a copy of the log"
  ratio binary plenvik-netcdf cp "binary netCDF against a copy of the log"
  ratio delimited plenvik-mat plenvik "delimited MAT-file against the column text"
  ratio delimited plenvik-netcdf plenvik "delimited netCDF against the column text"
  ratio delimited plenvik dd "delimited column text against dd of the log"
  if [[ -n "$old" ]]; then
    for kind in binary delimited; do
      for contender in plenvik plenvik-1t plenvik-2t plenvik-mat plenvik-netcdf; do
        ratio "$kind" "$contender" "$contender@$tag" "$kind $contender against $tag"
      done
    done
  fi
fi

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
