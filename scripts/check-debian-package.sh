#!/usr/bin/env bash
# Builds the Debian package of a built tree with CPack and checks it: its
# contents (program, modules, manual page, MEX functions) and its control
# fields; as root, also installs it with apt-get, runs the installed plenvik
# and finds its manual page, then removes it again, so that no installed
# /usr/bin/plenvik is left to stand in for a build's in later steps.
#
#   check-debian-package.sh [BUILD_DIR]   (default out/build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build_dir=$(cd "${1:-out/build}" && pwd)
bash scripts/install-deps.sh package

rm -f "$build_dir"/plenvik_*.deb
(cd "$build_dir" && cpack -G DEB > cpack.log 2>&1) || { cat "$build_dir/cpack.log"; exit 1; }
packages=("$build_dir"/plenvik_*.deb)
((${#packages[@]} == 1)) || { echo "check-debian-package.sh: cpack made ${packages[*]}" >&2; exit 1; }
package=${packages[0]}
echo "== $(basename "$package")"
dpkg-deb -I "$package" | sed -n 's/^ \(Package\|Version\|Architecture\|Depends\|Suggests\):/\1:/p'
contents=$(dpkg-deb -c "$package" | awk '{ print $6 }')
missing=()
for file in ./usr/bin/plenvik ./usr/share/man/man1/plenvik.1; do
  grep -qx "$file" <<< "$contents" || missing+=("$file")
done
# The modules and MEX functions of this build, whichever it has.
for file in "$build_dir"/programs/plenvik-mat.so "$build_dir"/programs/plenvik-netcdf.so; do
  [[ -e "$file" ]] && { grep -qx "./usr/bin/$(basename "$file")" <<< "$contents" || missing+=("$file"); }
done
for file in "$build_dir"/mex/*.mex; do
  [[ -e "$file" ]] && { grep -qx "./usr/lib/plenvik/$(basename "$file")" <<< "$contents" || missing+=("$file"); }
done
if ((${#missing[@]})); then
  echo "check-debian-package.sh: the package lacks ${missing[*]}; it holds:" >&2
  echo "$contents" >&2
  exit 1
fi
echo "-- holds the program, its modules, the manual page and the MEX functions"

if [[ $(id -u) -ne 0 ]]; then
  echo "-- not installed: installing the package needs root"
  exit 0
fi
if dpkg-query -W -f='${Status}' plenvik 2> /dev/null | grep -q "install ok installed"; then
  echo "-- not installed: a package plenvik is installed already, and is left as it is"
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
trap 'apt-get remove -y -qq plenvik > /dev/null 2>&1 || true' EXIT
apt-get install -y -qq "$package" > "$build_dir/apt-install.log" 2>&1 ||
  { cat "$build_dir/apt-install.log"; exit 1; }
/usr/bin/plenvik --version
man -w plenvik
octave_mex=/usr/lib/plenvik/plenvik.mex
if [[ -e "$octave_mex" ]] && command -v octave-cli > /dev/null; then
  octave-cli --no-history --quiet --eval "addpath('/usr/lib/plenvik'); [c, i] = plenvik_read('examples/binary/instrument.def', 'examples/binary/log.raw'); printf('-- plenvik_read from /usr/lib/plenvik: %d frames\n', numel(c.DEPTH));" 2>&1 |
    grep -v "^warning:"
fi
apt-get remove -y -qq plenvik > /dev/null
trap - EXIT
[[ ! -e /usr/bin/plenvik ]] || { echo "check-debian-package.sh: /usr/bin/plenvik is left after removal" >&2; exit 1; }
echo "-- installed, run and removed"
