#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang and libFuzzer (plus AddressSanitizer
# and UndefinedBehaviorSanitizer) into build-fuzz/ (or $K3_FUZZ_DIR) and runs them
# from the committed seeds in fuzz/corpus/NAME/. New inputs go to a working
# corpus under the build folder, crashes to build-fuzz/crashes/ (turn each into a
# regression test under tests/).
#   scripts/fuzz.sh --ci           every target for a bounded time, quiet unless one fails
#   scripts/fuzz.sh [NAME] [SECS]  one target (or all) for SECS seconds each (default 600)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${K3_FUZZ_DIR:-$root/build-fuzz}
ci=0 only="" seconds=600
if [ "${1:-}" = "--ci" ]; then
  ci=1 seconds=${K3_FUZZ_CI_SECONDS:-20}
else
  only=${1:-}; seconds=${2:-$seconds}
fi

targets=()
for src in "$root"/fuzz/*.cpp; do
  name=$(basename "$src" .cpp)
  [ -z "$only" ] || [ "$only" = "$name" ] || continue
  targets+=("$name")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz target ${only}"; exit 1; }

log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DK3_BUILD_FUZZ=ON -DK3_BUILD_TESTS=OFF -DK3_BUILD_BENCH=OFF \
         -DK3_SANITIZE=fuzzer-no-link,address,undefined &&
       cmake --build "$dir" --parallel "$(nproc)" --target "${targets[@]/#/fuzz_}"; } >"$log" 2>&1; then
  tail -40 "$log"; echo "fuzz build failed"; exit 1
fi

# The module's folders live in a scratch root, never the machine's own.
scratch=$(mktemp -d)
trap 'rm -f "$log"; rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/root" "$dir/crashes"
export K3_HOME="$scratch/home" K3_SYSTEM_ROOT="$scratch/root" K3_OPEN_URLS=0
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

failed=0
for name in "${targets[@]}"; do
  work="$dir/corpus/$name"
  mkdir -p "$work"
  seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  if ! (cd "$scratch" && "$dir/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
          -max_len=4096 -print_final_stats=1 -artifact_prefix="$dir/crashes/$name-" \
          "$work" "${seeds[@]}") >"$log" 2>&1; then
    tail -60 "$log"; echo "fuzz target $name failed (input in $dir/crashes/)"; failed=1
  elif [ $ci -eq 0 ]; then
    grep -E "stat::number_of_executed_units|Done" "$log" | sed "s/^/$name: /"
  fi
done
exit $failed
