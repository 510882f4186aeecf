#!/usr/bin/env bash
# The MAT-file module linked with matio and HDF5 from their archives shows
# the process one name, its creator, and asks it for none of theirs: a
# program that holds another HDF5 (h5py, Octave's, MATLAB's) can neither
# lend the module its functions nor take the module's. Nor does it need the
# shared HDF5 or matio, or what they bring (libcurl...); nor zlib's and
# szip's where those came from their archives too.
#
#   module_symbols.sh MODULE [static|shared]   (how zlib and szip were linked)
set -u
module=$1
theirs='H5|Mat_|mat_|curl_' libraries='hdf5|matio|curl'
if [[ "${2:-static}" == static ]]; then
  theirs+='|inflate|deflate|SZ_|aec_' libraries+='|z|sz|aec'
fi
status=0
defined=$(nm -D --defined-only "$module" | awk '{ print $3 }')
if [[ "$defined" != plenvik_create_mat_sink ]]; then
  echo "module_symbols.sh: $module exports more than its creator:"
  echo "$defined"
  status=1
fi
asked=$(nm -D --undefined-only "$module" | awk '{ print $2 }' |
  grep -E "^($theirs)" || true)
if [[ -n "$asked" ]]; then
  echo "module_symbols.sh: $module asks the process for matio's, HDF5's or their libraries' names:"
  echo "$asked"
  status=1
fi
needed=$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if grep -E "^lib($libraries)[._-]" <<< "$needed"; then
  echo "module_symbols.sh: $module needs the shared libraries above"
  status=1
fi
((status == 0)) && echo "module_symbols.sh: $module exports its creator alone and needs only: $(echo $needed)"
exit $status
