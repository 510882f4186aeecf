#!/usr/bin/env bash
# Paths beyond ASCII, and beyond any single-byte code page, for all four
# arguments: in a folder named 测试, with names of CJK letters, a Latin letter
# with diaeresis and a character outside the Basic Multilingual Plane. The
# conversion must find and write every file, the checks that keep an output
# off an input must recognise the files, and the messages must name the paths
# in the bytes they were given (UTF-8).
#
#   non_ascii_paths.sh PLENVIK REPO_ROOT
#
# Environment: PLENVIK_EMULATOR, a command that runs PLENVIK (Wine for a
# Windows build); PLENVIK_TEXT_LINE_END=crlf when standard output and error
# and the table file end their lines in CR LF, as on Windows.
set -u
root=$2
read -ra plenvik <<< "${PLENVIK_EMULATOR:-}"
plenvik+=("$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/check.sh"
# The expected bytes of a text stream or text file on this platform.
text() {
  if [[ "${PLENVIK_TEXT_LINE_END:-lf}" == crlf ]]; then perl -pe 's/\n/\r\n/'; else cat; fi
}
# Runs plenvik inside the work folder: status to $work/status, streams to
# $work/stdout and $work/stderr.
run() {
  (cd "$work" && "${plenvik[@]}" "$@" > stdout 2> stderr)
  echo $? > "$work/status"
}
# On a mismatch, both streams of the last run are shown: a message that went
# to the wrong stream, or to none, tells which.
same_as() {
  cmp -s "$1" - || {
    local stream
    for stream in "$1" "$work/stdout" "$work/stderr"; do
      echo "--- $stream:"
      od -c "$stream" 2>&1 | head -20
    done
    return 1
  }
}

folder=测试
definition="$folder/仪器 Müller.def"
raw="$folder/日志 😀.raw"
table="$folder/表.txt"
output="$folder/列.txt"
mkdir "$work/$folder"
cp "$root/examples/binary/instrument.def" "$work/$definition"
cp "$root/examples/binary/log.raw" "$work/$raw"

run "$definition" "$table" "$raw" "$output"
check "converts: status" same_as "$work/status" <<< 0
check "converts: columns" same_as "$work/$output" < "$root/examples/binary/expected-columns.txt"
check "converts: table" same_as "$work/$table" < <(text < "$root/examples/binary/expected-table.txt")
check "converts: checksum message" same_as "$work/stdout" < <(text < "$root/examples/binary/expected-stdout.txt")
check "converts: no error" same_as "$work/stderr" < /dev/null
rm -f "$work/$table" "$work/$output"

run "$folder/缺.def" "$table" "$raw" "$output"
check "missing definition: status" same_as "$work/status" <<< 1
check "missing definition: message" same_as "$work/stderr" \
  < <(printf "plenvik: Error: Cannot open '%s' for reading.\n" "$folder/缺.def" | text)

# Another spelling of the definition as the output: the identity check must
# open the file by its non-ASCII name to see that it is an input.
run "$definition" "$table" "$raw" "./$definition"
check "output is the definition: status" same_as "$work/status" <<< 1
check "output is the definition: message" same_as "$work/stderr" \
  < <(printf "plenvik: Error: './%s' is an input file; it would be overwritten.\n" "$definition" | text)
check "output is the definition: definition kept" \
  same_as "$work/$definition" < "$root/examples/binary/instrument.def"

# Two spellings of one new file: it shows as one file only once created.
run "$definition" "$folder/新.txt" "$raw" "./$folder/新.txt"
check "one new file for both outputs: status" same_as "$work/status" <<< 1
check "one new file for both outputs: message" same_as "$work/stderr" \
  < <(printf "plenvik: Error: The table file and the output file are both './%s'.\n" "$folder/新.txt" | text)

check "nothing left behind" same_as <(cd "$work/$folder" && LC_ALL=C ls) < <(printf '%s\n' "仪器 Müller.def" "日志 😀.raw")
check "raw log kept" same_as "$work/$raw" < "$root/examples/binary/log.raw"

finish
