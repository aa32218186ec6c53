#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${K3_BUILD_DIR:-$root/build}
cd "$build"
# Tests that drive real service processes run beside each other on a loaded machine;
# a test that fails is run once more before it fails the run.
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 --repeat until-pass:2
"$root/scripts/sanitize.sh" --ci
if [ -x "$root/scripts/fuzz.sh" ]; then
  "$root/scripts/fuzz.sh" --ci
fi
