#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test, phase by
# phase with the time each took: the main suite (every test not labelled soak
# or load), the soak and load tests, the whole suite under ThreadSanitizer and
# under AddressSanitizer with UndefinedBehaviorSanitizer, and the fuzz targets.
#   scripts/test.sh           everything (what CI runs)
#   scripts/test.sh --quick   build and the main suite only
# K3_JOBS caps the parallel builds and tests (default: every core).
# No test is retried: one that fails only now and then is sensitive to timing,
# and is made robust instead. Every phase runs even when an earlier one failed
# (after the build), so a run shows all that is wrong.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/phase.sh"
quick=0
[ "${1:-}" = "--quick" ] && quick=1
build=${K3_BUILD_DIR:-$root/build}
started=$SECONDS

suite() {  # ctest label selection
  ctest --test-dir "$build" --output-on-failure --parallel "${K3_JOBS:-$(nproc)}" --timeout 300 "$@"
}

phase "dependencies" "$root/scripts/install-deps.sh"
phase "build" "$root/scripts/build.sh"
failed=()
phase "main suite" suite -LE '^(soak|load)$' || failed+=("main suite")
if [ $quick -eq 0 ]; then
  phase "soak test" suite -L '^soak$' || failed+=("soak test")
  phase "load test" suite -L '^load$' || failed+=("load test")
  "$root/scripts/sanitize.sh" --ci tsan || failed+=("ThreadSanitizer")
  "$root/scripts/sanitize.sh" --ci asan || failed+=("AddressSanitizer")
  "$root/scripts/fuzz.sh" --ci || failed+=("fuzzing")
fi
echo "=== all phases: $((SECONDS - started)) s"
if [ ${#failed[@]} -gt 0 ]; then
  printf 'failed: %s\n' "${failed[@]}"
  exit 1
fi
