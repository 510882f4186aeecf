#!/usr/bin/env bash
# Installs the Debian packages that the named groups need and that are missing.
#
#   install-deps.sh GROUP...   (groups: build octave fuzz windows bench)
#
# Runs apt-get as root, through sudo otherwise; says what is missing and fails
# when neither is possible.
set -euo pipefail

packages=()
for group in "$@"; do
  case "$group" in
    build) packages+=(cmake ninja-build g++ libgtest-dev libgmock-dev pkg-config libmatio-dev python3-h5py) ;;
    octave) packages+=(octave liboctave-dev) ;;
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    windows) packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 wine googletest) ;;
    bench) packages+=(libbenchmark-dev python3 python3-numpy octave time) ;;
    *) echo "install-deps.sh: unknown group '$group'" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
((${#missing[@]} == 0)) && exit 0

echo "Installing: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  apt_get=(apt-get)
elif command -v sudo > /dev/null; then
  apt_get=(sudo apt-get)
else
  echo "install-deps.sh: missing packages (run as root to install): ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${apt_get[@]}" update -qq
"${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
