#!/usr/bin/env bash
# Checks that every C and C++ source of the project is as the project's
# .clang-format lays it out; with --fix, lays them out so.
#
#   check-format.sh [--fix]
#
# One version of the formatter (14, Debian's clang-format-14) decides, since
# versions differ in small ways; the files are those git tracks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
formatter=clang-format-14
command -v "$formatter" > /dev/null || bash scripts/install-deps.sh format

mapfile -t sources < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
if [[ "${1:-}" == "--fix" ]]; then
  "$formatter" -i --style=file -- "${sources[@]}"
  exit 0
fi
unformatted=()
for source in "${sources[@]}"; do
  "$formatter" --style=file -- "$source" | cmp -s - "$source" || unformatted+=("$source")
done
if ((${#unformatted[@]})); then
  echo "check-format.sh: ${#unformatted[@]} of ${#sources[@]} sources differ from .clang-format;" \
    "'bash scripts/check-format.sh --fix' lays them out:" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "check-format.sh: ${#sources[@]} sources as .clang-format lays them out"
