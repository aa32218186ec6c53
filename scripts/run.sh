#!/usr/bin/env bash
# Installs the dependencies, builds what the run needs (the module, k3host and
# the service stand-ins) and runs the module in the host stand-in. Arguments
# are passed to k3host (see k3host --help). The build's progress and the hint
# at the end go to standard error, so standard output holds only k3host's
# trace. K3_JOBS caps the parallel builds (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${K3_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh" >&2
echo "== configuring $build" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${K3_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
echo "== building the module, k3host and the service stand-ins" >&2
cmake --build "$build" --parallel "${K3_JOBS:-$(nproc)}" \
  --target k3containerUI k3host Orbel_Desktop_Service OrbelIPCBroker >&2
status=0
"$build/k3host" "$@" || status=$?
cat >&2 <<HINT
== k3host ended with exit status $status. Next:
   scripts/run.sh --script examples/sign-in.k3s   a sign-in, with its expectations (examples/ has more)
   scripts/run.sh --interactive                   type messages and directives yourself
   scripts/run.sh --help                          every option and script line
HINT
exit $status
