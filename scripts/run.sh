#!/usr/bin/env bash
# Installs the dependencies, builds what the run needs (the module, k3host and
# the service stand-ins) and runs the module in the host stand-in. Arguments
# are passed to k3host (see k3host --help). The build's progress goes to
# standard error, so standard output holds only k3host's trace.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${K3_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh" >&2
echo "== configuring $build" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${K3_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
echo "== building the module, k3host and the service stand-ins" >&2
cmake --build "$build" --parallel "$(nproc)" \
  --target k3containerUI k3host Orbel_Desktop_Service OrbelIPCBroker >&2
exec "$build/k3host" "$@"
