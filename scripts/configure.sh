#!/usr/bin/env bash
# Configures a build tree with the project's settings.
#
#   configure.sh BUILD_DIR [cmake arguments...]
#
# The launcher is built with the test keys kept for this purpose; a packaged
# application's build names its own key files instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$1
shift
# The configure log goes beside the build folder, so its parent must exist.
mkdir -p "$(dirname "$build_dir")"
cmake -S "$root" -B "$build_dir" -G Ninja \
  -DKOLVANE_PUBLIC_KEY_FILE="$root/launcher/test-keys/public-key.TEST-ONLY.hex" \
  -DKOLVANE_APPLICATION_KEY_FILE="$root/launcher/test-keys/application-key.TEST-ONLY.hex" \
  "$@" > "$build_dir.configure.log" 2>&1 || { cat "$build_dir.configure.log"; exit 1; }
