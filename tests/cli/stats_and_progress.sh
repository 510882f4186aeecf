#!/usr/bin/env bash
# The reporting options of the command line: --stats counts what the
# converters found without changing any output, and the progress line shows
# on a terminal only.
#
#   stats_and_progress.sh PLENVIK REPO_ROOT
#
# Environment: PLENVIK_EMULATOR, a command that runs PLENVIK (Wine for a
# Windows build).
set -u
root=$2
read -ra plenvik <<< "${PLENVIK_EMULATOR:-}"
plenvik+=("$1")
printf -v plenvik_command '%q ' "${plenvik[@]}"  # for script -c
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/check.sh"
contains() { grep -qF -- "$2" "$1" || { echo "--- $1:"; cat "$1"; return 1; }; }
# Like contains, for a text that spans lines; a CR before a line feed (a
# Windows build's standard error) is not part of the text.
contains_lines() {
  [[ "$(sed 's/\r$//' "$1")" == *"$2"* ]] || { echo "--- $1:"; head -c 2000 "$1"; return 1; }
}

# Output, table and the module's messages are the same bytes with --stats.
for example in delimited binary; do
  dir="$root/examples/$example"
  "${plenvik[@]}" "$dir/instrument.def" "$work/plain.tab" "$dir/log.raw" "$work/plain.out" \
    > "$work/plain.stdout" 2> "$work/plain.stderr"
  "${plenvik[@]}" --stats "$dir/instrument.def" "$work/stats.tab" "$dir/log.raw" "$work/stats.out" \
    > "$work/stats.stdout" 2> "$work/stats.stderr"
  check "$example: same output" cmp -s "$work/plain.out" "$work/stats.out"
  check "$example: same table" cmp -s "$work/plain.tab" "$work/stats.tab"
  check "$example: same stdout" cmp -s "$work/plain.stdout" "$work/stats.stdout"
  plain_lines=$(wc -l < "$work/plain.stderr")
  check "$example: messages come first, unchanged" \
    cmp -s "$work/plain.stderr" <(head -n "$plain_lines" "$work/stats.stderr")
done

# Every kind of passed-over delimited frame, counted.
"${plenvik[@]}" --stats "$root/tests/cli/fixtures/passed-over.def" "$work/p.tab" \
  "$root/tests/cli/fixtures/passed-over.raw" "$work/p.out" 2> "$work/p.stderr"
for line in "frames converted:               2" \
            "header without terminator:      1" \
            "frames with a blank or tab:     2" \
            "frames with wrong field count:  3 (expected 2 fields; seen 1 in 2, 3 in 1)"; do
  check "delimited count: $line" contains "$work/p.stderr" "$line"
done

# Many different wrong field counts make one long line, printed whole with its
# line feed: frames of 2 to 10 fields where 1 is expected, then frames of up
# to 1023 fields.
printf 'VLF_INSTRUMENT H - 0 AS - NONE\nVALUE v - 0 AS - NONE\n' > "$work/one.def"
seen="2 in 1"
commas=",,"
frames="H$commas"$'\r\n'
for ((fields = 3; fields <= 10; fields++)); do
  seen+=", $fields in 1"
  commas+=","
  frames+="H$commas"$'\r\n'
done
printf '%s' "$frames" > "$work/short.raw"
"${plenvik[@]}" --stats "$work/one.def" "$work/one.tab" "$work/short.raw" "$work/one.out" \
  2> "$work/short.stderr"
check "short wrong-count line whole" contains_lines "$work/short.stderr" \
  "frames with wrong field count:  9 (expected 1 fields; seen $seen)"$'\n'"  frames longer than 4 MiB:"
# Beyond the most fields a frame can give, all its fields are named.
for ((fields = 11; fields <= 1030; fields++)); do
  seen+=", $fields in 1"
  commas+=","
  frames+="H$commas"$'\r\n'
done
printf '%s' "$frames" > "$work/long.raw"
"${plenvik[@]}" --stats "$work/one.def" "$work/one.tab" "$work/long.raw" "$work/one.out" \
  2> "$work/long.stderr"
check "long wrong-count line whole" contains_lines "$work/long.stderr" \
  "frames with wrong field count:  1029 (expected 1 fields; seen $seen)"$'\n'"  frames longer than 4 MiB:"

# A line break inside a frame, and a frame longer than 4 MiB, give no line and
# are counted; the frames around them convert.
{
  printf 'H,1\r\nH,\n2\r\nH,3\r\r\nH,'
  head -c $((4 << 20)) /dev/zero | tr '\0' '7'
  printf '\r\nH,4\r\n'
} > "$work/breaks.raw"
"${plenvik[@]}" --stats "$work/one.def" "$work/one.tab" "$work/breaks.raw" "$work/breaks.out" \
  2> "$work/breaks.stderr"
check "line breaks and long frames give no line" cmp -s "$work/breaks.out" <(printf '1\r\n4\r\n')
for line in "frames with a CR or LF inside:  2" "frames longer than 4 MiB:       1"; do
  check "counted: $line" contains "$work/breaks.stderr" "$line"
done

# Binary: the example has one checksum mismatch; a header at the very end is
# too close to it.
cat "$root/examples/binary/log.raw" > "$work/b.raw"
printf 'SYNC01' >> "$work/b.raw"
"${plenvik[@]}" --stats "$root/examples/binary/instrument.def" "$work/b.tab" "$work/b.raw" \
  "$work/b.out" > /dev/null 2> "$work/b.stderr"
for line in "frames converted:               4" "headers too close to the end:   1" \
            "checksum mismatches:            1"; do
  check "binary count: $line" contains "$work/b.stderr" "$line"
done

# A log of 70 MB: progress on a terminal, none in a file or with --quiet. Its
# name, beyond ASCII, must be found for its size as for the conversion.
def="$root/examples/delimited/instrument.def"
big="$work/大 log.raw"
frame=$'$WXMDA,3.2,271,14.5,1013.2,7\r\n'
printf '%s' "$frame" > "$big"
while (($(stat -c %s "$big") < 70000000)); do
  cat "$big" "$big" > "$work/big2.raw" && mv "$work/big2.raw" "$big"
done
"${plenvik[@]}" "$def" "$work/big.tab" "$big" "$work/big.out" 2> "$work/file.stderr"
check "no progress in a file" test ! -s "$work/file.stderr"
# Wine's console hides and shows the cursor around each write it passes on,
# and may redraw a line with each blank as a clear to the line's end and a
# move one column on.
plain_console_text() { sed -i $'s/\033\\[?25[lh]//g; s/\033\\[K\033\\[1C/ /g' "$1"; }
script -q -e -c "$plenvik_command'$def' '$work/big.tab' '$big' '$work/tty.out'" \
  "$work/tty.log" > /dev/null
plain_console_text "$work/tty.log"
check "progress on a terminal" contains "$work/tty.log" "MB scanned"
check "progress line is cleared" contains "$work/tty.log" $'\r\033[K'
check "same output under a terminal" cmp -s "$work/big.out" "$work/tty.out"
script -q -e -c "$plenvik_command--quiet '$def' '$work/big.tab' '$big' '$work/tty.out'" \
  "$work/quiet.log" > /dev/null
check "no progress with --quiet" bash -c "! grep -q '% of' '$work/quiet.log'"

finish
