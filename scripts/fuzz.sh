#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang and libFuzzer (plus AddressSanitizer
# and UndefinedBehaviorSanitizer) into build-fuzz/ (or $K3_FUZZ_DIR) and runs them
# from the committed seeds in fuzz/corpus/NAME/. New inputs go to a working
# corpus under the build folder, crashes to build-fuzz/crashes/ (turn each into a
# regression test under tests/). A target's dictionary, fuzz/NAME.dict, is
# handed to it when there is one, and the libFuzzer flags in fuzz/NAME.options
# (one a line). Inputs go up to 64 KiB.
#   scripts/fuzz.sh --ci           every target for a bounded time, quiet unless one fails
#   scripts/fuzz.sh --build        builds them only
#   scripts/fuzz.sh [NAME] [SECS]  one target (or all) for SECS seconds each (default 600)
#   scripts/fuzz.sh --edges [SECS] the boundary target from its seeds alone for SECS
#                                  (default 20), then the edges it reached inside the
#                                  message handlers (functions handleNAME), from
#                                  libFuzzer's -print_coverage
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${K3_FUZZ_DIR:-$root/build-fuzz}
ci=0 edges=0 only="" seconds=600 buildOnly=0
if [ "${1:-}" = "--ci" ]; then
  ci=1 seconds=${K3_FUZZ_CI_SECONDS:-20}
elif [ "${1:-}" = "--build" ]; then
  buildOnly=1
elif [ "${1:-}" = "--edges" ]; then
  edges=1 only=ProcessMessageFuzz seconds=${2:-20}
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

. "$root/scripts/phase.sh"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
build() {
  if ! { CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
           -DK3_BUILD_FUZZ=ON -DK3_BUILD_TESTS=OFF -DK3_BUILD_BENCH=OFF \
           -DK3_SANITIZE=fuzzer-no-link,address,undefined &&
         cmake --build "$dir" --parallel "${K3_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"; } >"$log" 2>&1; then
    tail -40 "$log"; return 1
  fi
}
phase "fuzz: build" build || exit 1
[ $buildOnly -eq 0 ] || exit 0

# The module's folders live in a scratch root, never the machine's own.
scratch=$(mktemp -d)
trap 'rm -f "$log"; rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/root" "$scratch/app" "$dir/crashes"
export K3_HOME="$scratch/home" K3_SYSTEM_ROOT="$scratch/root" K3_OPEN_URLS=0
export K3_MAIN_EXECUTABLE="$scratch/app/k3host"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# Host behaviours the boundary target can leave out (fuzz/ProcessMessageFuzz.cpp),
# as K3_FUZZ_HOLD=late,finalize,...: none by default, the module copes with all.
export K3_FUZZ_HOLD=${K3_FUZZ_HOLD-}

run() {  # name
  local name=$1 work="$dir/corpus/$name" seeds dict
  if [ $edges -eq 1 ]; then work="$scratch/corpus"; fi
  mkdir -p "$work"
  seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  dict=()
  [ -f "$root/fuzz/$name.dict" ] && dict=("-dict=$root/fuzz/$name.dict")
  [ -f "$root/fuzz/$name.options" ] && mapfile -t -O ${#dict[@]} dict <"$root/fuzz/$name.options"
  [ $edges -eq 1 ] && dict+=(-print_coverage=1)
  if ! (cd "$scratch" && "$dir/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
          -max_len=65536 -print_final_stats=1 -artifact_prefix="$dir/crashes/$name-" "${dict[@]}" \
          "$work" "${seeds[@]}") >"$log" 2>&1; then
    tail -60 "$log"; echo "fuzz target $name failed (input in $dir/crashes/)"; return 1
  fi
  [ $ci -eq 1 ] || grep -E "^(stat::number_of_executed_units|Done)" "$log" | sed "s/^/$name: /"
  if [ $edges -eq 1 ]; then
    sed -nE 's/^(UN)?COVERED_FUNC: hits: [0-9]+ edges: ([0-9]+)\/([0-9]+) (handle[A-Z][A-Za-z0-9_]*)(\[abi:cxx11\])?\(MessageObject const&\).*/\4 \2 \3/p' "$log" |
      sort -u | awk '{ n++; got += $2; all += $3 }
                     END { printf "%d handlers: %d of %d edges inside them reached\n", n, got, all }'
  fi
}

failed=0
for name in "${targets[@]}"; do
  phase "fuzz: $name" run "$name" || failed=1
done
exit $failed
