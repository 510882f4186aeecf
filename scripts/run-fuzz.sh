#!/usr/bin/env bash
# Builds the libFuzzer targets of the conversion module with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs each for a given
# time, one process each, from seed corpora made of the examples, the golden
# command-line cases and fuzz/corpus/. A crash, a leak, a sanitizer report or a
# failed check fails the script; the input that caused it is kept in
# BUILD_DIR/fuzz-artifacts/.
#
#   run-fuzz.sh [SECONDS]   (per target; default 60)
#
# FUZZ_BUILD_DIR overrides the build tree (default out/build-fuzz).
#
# A run goes on from the corpus that earlier runs grew in
# BUILD_DIR/fuzz-corpus/ (a search spread over several runs), beside the seed
# corpora. FUZZ_FRESH_CORPUS=1 sets that corpus aside first (moved to
# fuzz-corpus.earlier/, replacing the one set aside before) and starts from
# the seeds alone, as a fresh tree does: to compare the counts of two builds.
# A grown corpus holds longer inputs with rarer paths, and a minute from it
# runs about a third fewer of them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
build_dir=${FUZZ_BUILD_DIR:-out/build-fuzz}
targets=(fuzz_definition_reader fuzz_conversion fuzz_find_pattern)
mkdir -p "$(dirname "$build_dir")"

CC=clang CXX=clang++ bash scripts/configure.sh "$build_dir" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPLENVIK_BUILD_FUZZ=ON \
  -DPLENVIK_SANITIZE=fuzzer-no-link,address,undefined \
  -DPLENVIK_BUILD_TESTS=OFF -DPLENVIK_BUILD_LAUNCHER=OFF -DPLENVIK_MEX=OFF \
  -DPLENVIK_WARNINGS_AS_ERRORS=ON
cmake --build "$build_dir" -j2 --target "${targets[@]}"

# Seed corpora: every definition and raw log the project ships.
seeds="$build_dir/fuzz-seeds"
rm -rf "$seeds"
mkdir -p "$seeds"/{fuzz_definition_reader,fuzz_conversion,fuzz_find_pattern}
cp fuzz/corpus/definition_reader/* "$seeds/fuzz_definition_reader/"
cp fuzz/corpus/conversion/* "$seeds/fuzz_conversion/"
pair=0
for folder in examples/*/ tests/cli/cases/*/; do
  [[ -f "$folder/instrument.def" ]] || continue
  pair=$((pair + 1))
  cp "$folder/instrument.def" "$seeds/fuzz_definition_reader/definition-$pair"
  [[ -f "$folder/log.raw" ]] || continue
  # fuzz_conversion: definition, separator, raw log.
  { cat "$folder/instrument.def"; printf '\n--raw--\n'; cat "$folder/log.raw"; } \
    > "$seeds/fuzz_conversion/pair-$pair"
  # fuzz_find_pattern: needle length, needle (the header text), haystack.
  header=$(awk '$7 ~ /^(NONE|COUNT|OPTIC2)\r?$/ && $1 !~ /^#/ { print $2; exit }' \
    "$folder/instrument.def")
  for needle in "$header" $'\r\n'; do
    [[ -n "$needle" ]] || continue
    { printf "\\$(printf '%03o' "${#needle}")"; printf '%s' "$needle"; cat "$folder/log.raw"; } \
      > "$seeds/fuzz_find_pattern/search-$pair-${#needle}"
  done
done

# ASan's leak check runs at the end of each target; UBSan stops at its first
# report (the library is built with -fno-sanitize-recover=all).
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
mkdir -p "$build_dir/fuzz-artifacts" "$build_dir/fuzz-logs"
declare -A executions
failed=()
for target in "${targets[@]}"; do
  corpus="$build_dir/fuzz-corpus/$target"
  log="$build_dir/fuzz-logs/$target.log"
  if [[ "${FUZZ_FRESH_CORPUS:-0}" == 1 && -d "$corpus" ]]; then
    mkdir -p "$build_dir/fuzz-corpus.earlier"
    rm -rf "$build_dir/fuzz-corpus.earlier/$target"
    mv "$corpus" "$build_dir/fuzz-corpus.earlier/$target"
  fi
  mkdir -p "$corpus"
  dict=()
  [[ "$target" == fuzz_find_pattern ]] || dict=(-dict=fuzz/conversion.dict)
  echo "== $target: ${seconds}s"
  # One process, no forks: the machine's two cores are shared.
  if "$build_dir/fuzz/$target" "${dict[@]}" \
       -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=30 -print_final_stats=1 \
       -artifact_prefix="$build_dir/fuzz-artifacts/$target-" \
       "$corpus" "$seeds/$target" > "$log" 2>&1; then
    :
  else
    failed+=("$target")
    echo "$target FAILED; the end of $log:"
    tail -n 40 "$log"
  fi
  executions[$target]=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
done

echo "== executions"
for target in "${targets[@]}"; do
  printf '%-24s %s\n' "$target" "${executions[$target]:-unknown}"
done
if ((${#failed[@]})); then
  echo "fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
