#!/usr/bin/env bash
# Installs the dependencies, builds the module and runs it in the host stand-in.
# Arguments are passed to k3host (see k3host --help).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" >/dev/null
build=${K3_BUILD_DIR:-$root/build}
exec "$build/k3host" "$@"
