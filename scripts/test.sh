#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${K3_BUILD_DIR:-$root/build}
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
"$root/scripts/sanitize.sh" --ci
if [ -x "$root/scripts/fuzz.sh" ]; then
  "$root/scripts/fuzz.sh" --ci
fi
