#!/usr/bin/env bash
# Runs the command line on each case folder and compares what it leaves.
#
#   run_cases.sh PLENVIK CASES_DIR
#
# A case folder holds its input files, `args` (the arguments, one per line,
# run inside a scratch copy of the folder) and `expect/`: `status`, `stdout`
# and `stderr` for the process, and every other file there must exist in the
# scratch copy afterwards with exactly those bytes. Files named in
# `expect/absent` (one per line) must not exist afterwards. Inputs must be
# unchanged unless `expect/` names them. Inputs and expected files may be
# symbolic links, for instance to the examples, which are then followed.
#
# Environment: PLENVIK_EMULATOR, a command that runs PLENVIK (Wine for a
# Windows build); PLENVIK_TEXT_LINE_END=crlf when text streams and text-mode
# files end their lines in CR LF, as on Windows: the expected stdout, stderr
# and table.txt are then compared with each LF made CR LF.
set -u
plenvik=$1
cases=$2
read -ra emulator <<< "${PLENVIK_EMULATOR:-}"
text_files=" stdout stderr table.txt "
# The expected bytes of `file` on this platform.
expected_bytes() {
  if [[ "${PLENVIK_TEXT_LINE_END:-lf}" == crlf && "$text_files" == *" $(basename "$1") "* ]]; then
    perl -pe 's/\n/\r\n/' "$1"
  else
    cat "$1"
  fi
}
failed=0
passed=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for case_dir in "$cases"/*/; do
  name=$(basename "$case_dir")
  work="$scratch/$name"
  mkdir -p "$work"
  cp -RL "$case_dir"/. "$work"
  rm -rf "$work/expect" "$work/args"
  mapfile -t args < "$case_dir/args"
  (cd "$work" && "${emulator[@]}" "$plenvik" "${args[@]}" > "$scratch/$name.stdout" 2> "$scratch/$name.stderr")
  status=$?
  problems=()
  [[ "$status" == "$(cat "$case_dir/expect/status")" ]] || problems+=("exit status $status")
  cmp -s "$scratch/$name.stdout" <(expected_bytes "$case_dir/expect/stdout") || problems+=("stdout differs")
  cmp -s "$scratch/$name.stderr" <(expected_bytes "$case_dir/expect/stderr") || problems+=("stderr differs")
  for expected in "$case_dir"/expect/*; do
    file=$(basename "$expected")
    case "$file" in status|stdout|stderr|absent) continue ;; esac
    cmp -s "$work/$file" <(expected_bytes "$expected") || problems+=("$file differs")
  done
  if [[ -f "$case_dir/expect/absent" ]]; then
    while IFS= read -r file; do
      [[ -e "$work/$file" ]] && problems+=("$file exists")
    done < "$case_dir/expect/absent"
  fi
  # Inputs that the case does not expect to change must be left as they were.
  while IFS= read -r input; do
    input=${input#./}
    [[ "$input" == args || -e "$case_dir/expect/$input" ]] && continue
    cmp -s "$work/$input" "$case_dir/$input" || problems+=("input $input changed")
  done < <(cd "$case_dir" && find -L . -path ./expect -prune -o -type f -print)

  if ((${#problems[@]})); then
    failed=$((failed + 1))
    echo "FAIL $name: ${problems[*]}"
    diff <(expected_bytes "$case_dir/expect/stderr") "$scratch/$name.stderr" | head -5
  else
    passed=$((passed + 1))
    echo "ok   $name"
  fi
done
echo "$passed passed, $failed failed"
((failed == 0))
