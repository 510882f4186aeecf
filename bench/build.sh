#!/usr/bin/env bash
# Builds a Release tree for the bench scripts, each script in a folder of its
# own so that neither reconfigures or clobbers the other's.
#
#   bench/build.sh FOLDER [--commit COMMIT] [--] [CMAKE_OPTION...] -- TARGET...
#
# FOLDER is made under out/ (e.g. build-bench-run). With --commit, that
# commit's sources are unpacked by `git archive` into out/FOLDER-src and built
# instead of this checkout, for timing two builds in one sitting; targets that
# the old tree does not have are passed over with a note. ccache is used where
# it is installed. The build's log is out/FOLDER.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
folder=${1:?usage: build.sh FOLDER [--commit COMMIT] [CMAKE_OPTION...] -- TARGET...}
shift
commit=""
if [[ "${1:-}" == --commit ]]; then
  commit=$2
  shift 2
fi
options=()
while (($# > 0)) && [[ "$1" != -- ]]; do options+=("$1"); shift; done
(($# > 0)) && shift
targets=("$@")
((${#targets[@]} > 0)) || { echo "build.sh: no target named" >&2; exit 2; }

source_dir=$root
if [[ -n "$commit" ]]; then
  sha=$(git rev-parse --verify "$commit^{commit}") || { echo "build.sh: no commit '$commit'" >&2; exit 2; }
  source_dir=$root/out/$folder-src
  if [[ "$(cat "$source_dir/.bench-commit" 2> /dev/null)" != "$sha" ]]; then
    rm -rf "$source_dir"
    mkdir -p "$source_dir"
    git archive "$sha" | tar -x -C "$source_dir"
    echo "$sha" > "$source_dir/.bench-commit"
  fi
fi
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
bash "$source_dir/scripts/configure.sh" "$root/out/$folder" -DCMAKE_BUILD_TYPE=Release \
  -DPLENVIK_BUILD_TESTS=OFF -DPLENVIK_BUILD_LAUNCHER=OFF "${launcher[@]}" "${options[@]}"
# An older tree may lack a target (a module or the Python package); the
# rows that need it are then skipped by the caller.
known=$(cmake --build "$root/out/$folder" --target help 2> /dev/null || true)
wanted=()
for target in "${targets[@]}"; do
  if grep -q "^$target:" <<< "$known"; then
    wanted+=("$target")
  else
    echo "build.sh: out/$folder has no target '$target'; passed over" >&2
  fi
done
((${#wanted[@]} > 0)) || exit 0
cmake --build "$root/out/$folder" -j2 --target "${wanted[@]}" > "$root/out/$folder.log" 2>&1 ||
  { cat "$root/out/$folder.log"; exit 1; }
