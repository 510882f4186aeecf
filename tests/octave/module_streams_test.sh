#!/usr/bin/env bash
# plenvik's messages reach the standard error and output of the Octave process
# itself, and a failed conversion returns normally to the calling code.
#
#   module_streams_test.sh OCTAVE_CLI MEX_DIR EXAMPLES_DIR
set -u
octave=$1
mex_dir=$(cd "$2" && pwd)
examples=$(cd "$3" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/work" "$scratch/home"
cp -R "$examples"/. "$scratch/work"
cd "$scratch/work"
# A fresh home, as on a machine where Octave never ran: no ~/.local/share.
# Octave saves no history (--no-history); it could not there, and would say so
# on standard error at exit, which this test compares byte for byte.
export HOME="$scratch/home"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_STATE_HOME OCTAVE_HISTFILE

# Clearing the function unloads the module; loading it again must give it
# working streams again.
"$octave" --no-gui --norc --quiet --no-history --eval "
  addpath('$mex_dir');
  plenvik('delimited/instrument.def', 't1.txt', 'missing.raw', 'c1.txt');
  disp('returned after a missing raw log');
  plenvik(char(zeros(1, 0)), 't2.txt', 'delimited/log.raw', 'c2.txt');
  disp('returned after an empty path');
  plenvik('x', 't3.txt', 'delimited/log.raw', 'c3.txt');
  disp('returned after a one-character path');
  clear plenvik
  plenvik('delimited/instrument.def', 't4.txt', 'missing.raw', 'c4.txt');
  disp('returned after loading again');
  plenvik('binary/instrument.def', 'bt.txt', 'binary/log.raw', 'bc.txt');
  disp('returned after the binary example');
" > "$scratch/stdout" 2> "$scratch/stderr"
status=$?

problems=()
((status == 0)) || problems+=("octave-cli exited with $status")
cmp -s "$scratch/stderr" - <<'MESSAGES' || problems+=("standard error differs")
plenvik: Error: Cannot open 'missing.raw' for reading.
plenvik: Error: Cannot open '' for reading.
plenvik: Error: Cannot open 'x' for reading.
plenvik: Error: Cannot open 'missing.raw' for reading.
MESSAGES
# Octave buffers its own output, so only the presence of each line is checked.
for line in 'returned after a missing raw log' 'returned after an empty path' \
            'returned after a one-character path' 'returned after loading again' \
            'Error: Checksum mismatch 29 73' 'returned after the binary example'; do
  grep -qFx "$line" "$scratch/stdout" || problems+=("standard output lacks '$line'")
done
for file in t1.txt c1.txt t2.txt c2.txt t3.txt c3.txt t4.txt c4.txt; do
  [[ -e "$file" ]] && problems+=("$file was created by a failed conversion")
done
cmp -s bc.txt binary/expected-columns.txt || problems+=("bc.txt differs")

if ((${#problems[@]})); then
  printf 'FAIL: %s\n' "${problems[@]}"
  echo "-- standard output:"; cat "$scratch/stdout"
  echo "-- standard error:"; cat "$scratch/stderr"
  exit 1
fi
echo "module streams: ok"
