#!/usr/bin/env bash
# Installs the Debian packages that the named groups need and that are missing,
# and generates the locales they need and that are missing.
#
#   install-deps.sh GROUP...   (groups: build python octave fuzz windows bench many package format)
#
# Runs apt-get and locale-gen as root, through sudo otherwise; says what is
# missing and fails when neither is possible.
set -euo pipefail

packages=()
locales=()
for group in "$@"; do
  case "$group" in
    # The unit tests convert under a decimal-comma locale (lib/driver/locale_test.cpp);
    # the tests of the netCDF output read its files with ncdump and from Python
    # (netCDF4, xarray, h5netcdf), and from Octave (octave-netcdf).
    build) packages+=(cmake ninja-build g++ libgtest-dev libgmock-dev locales pkg-config libmatio-dev python3-h5py
                      libnetcdf-dev netcdf-bin python3-netcdf4 python3-xarray python3-h5netcdf)
           locales+=(de_DE.UTF-8) ;;
    # The Python package (pybind11), its venv install with Debian's setuptools
    # (pip install --no-build-isolation .), and its tests with the Dask example.
    python) packages+=(pybind11-dev python3-dev python3-numpy python3-pytest python3-h5py
                       python3-setuptools python3-wheel python3-venv python3-pip
                       python3-pandas python3-xarray python3-dask python3-distributed) ;;
    octave) packages+=(octave liboctave-dev octave-netcdf) ;;
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    windows) packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 wine googletest) ;;
    bench) packages+=(libbenchmark-dev python3 python3-numpy octave time) ;;
    # Many logs converted side by side, one plenvik per core.
    many) packages+=(parallel) ;;
    # The Debian package (cpack -G DEB, its dependencies from dpkg-shlibdeps)
    # and its manual page, as scripts/check-debian-package.sh tries them.
    package) packages+=(dpkg-dev man-db groff-base) ;;
    # The one formatter of the C and C++ sources, at the version whose output
    # the tree is checked against (scripts/check-format.sh).
    format) packages+=(clang-format-14) ;;
    *) echo "install-deps.sh: unknown group '$group'" >&2; exit 2 ;;
  esac
done

# Runs a command as root: directly when root, through sudo otherwise.
as_root() {
  if [[ $(id -u) -eq 0 ]]; then
    "$@"
  elif command -v sudo > /dev/null; then
    sudo "$@"
  else
    return 1
  fi
}

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [[ $(id -u) -ne 0 ]] && ! command -v sudo > /dev/null; then
    echo "install-deps.sh: missing packages (run as root to install): ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq
  as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
fi

# A UTF-8 locale is there when the C library takes it: `locale` then names its
# character set, and UTF-8 is not the fallback's.
has_locale() { [[ $(LC_ALL=$1 locale charmap 2> /dev/null) == UTF-8 ]]; }
for name in "${locales[@]}"; do
  has_locale "$name" && continue
  echo "Generating the locale $name"
  # Listed in /etc/locale.gen, it stays when the locales are generated anew
  # (dpkg-reconfigure locales, or locale-gen without --keep-existing).
  entry="$name ${name#*.}"
  if grep -qx "# *$entry" /etc/locale.gen 2> /dev/null; then
    as_root sed -i "s/^# *$entry\$/$entry/" /etc/locale.gen ||
      { echo "install-deps.sh: cannot edit /etc/locale.gen (run as root): locale $name missing" >&2; exit 1; }
  elif ! grep -qx "$entry" /etc/locale.gen 2> /dev/null; then
    echo "$entry" | as_root tee -a /etc/locale.gen > /dev/null ||
      { echo "install-deps.sh: cannot edit /etc/locale.gen (run as root): locale $name missing" >&2; exit 1; }
  fi
  as_root locale-gen --keep-existing > /dev/null
  has_locale "$name" || { echo "install-deps.sh: generating the locale $name failed" >&2; exit 1; }
done
