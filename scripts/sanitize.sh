#!/usr/bin/env bash
# Builds tests under the sanitizers and runs them: ThreadSanitizer over the
# thread, lock and event tests of the utility library and over the
# desktop-service supervision (the module loaded by the host stand-in, with the
# real service program), over the self-update relay's pseudo-progress thread
# and over the load test of records delivered off the main thread, and
# AddressSanitizer with UndefinedBehaviorSanitizer over the whole test suite
# (one process per test, through ctest). Builds go to build-tsan/ and
# build-asan/ (or under $K3_SANITIZE_DIR). With --ci it is quiet unless one
# fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=${K3_SANITIZE_DIR:-$root}
quiet=0
[ "${1:-}" = "--ci" ] && quiet=1

run() {  # name sanitizers gtest-filter
  local dir="$base/build-$1" log
  log=$(mktemp)
  if ! { cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
           -DK3_SANITIZE="$2" -DK3_BUILD_BENCH=OFF &&
         cmake --build "$dir" --target test_utils --parallel "$(nproc)"; } >"$log" 2>&1; then
    tail -40 "$log"; rm -f "$log"; echo "sanitizer build $1 failed"; return 1
  fi
  if ! TSAN_OPTIONS="halt_on_error=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
       "$dir/test_utils" --gtest_filter="$3" >"$log" 2>&1; then
    tail -60 "$log"; rm -f "$log"; echo "sanitizer run $1 failed"; return 1
  fi
  [ $quiet -eq 1 ] || tail -1 "$log"
  rm -f "$log"
}

# Each supervision test needs a process of its own (the module keeps its state
# while loaded), so ctest runs them; every one is bounded in time.
run_ctest() {  # name sanitizers target test-regex
  local dir="$base/build-$1" log
  log=$(mktemp)
  if ! { cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
           -DK3_SANITIZE="$2" -DK3_BUILD_BENCH=OFF &&
         cmake --build "$dir" --target "$3" --parallel "$(nproc)"; } >"$log" 2>&1; then
    tail -40 "$log"; rm -f "$log"; echo "sanitizer build $1 ($3) failed"; return 1
  fi
  if ! TSAN_OPTIONS="halt_on_error=1:suppressions=$root/scripts/tsan.supp" \
       LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp" \
       UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" ctest --test-dir "$dir" -R "$4" --output-on-failure --repeat until-pass:2 \
       --parallel "$(nproc)" --timeout 120 >"$log" 2>&1; then
    tail -80 "$log"; rm -f "$log"; echo "sanitizer run $1 ($3) failed"; return 1
  fi
  [ $quiet -eq 1 ] || tail -3 "$log"
  rm -f "$log"
}

run tsan thread 'NativeThread*:NativeCriticalSection*:BrennEvents*'
run_ctest tsan thread test_supervisor '^(SupervisionTest|CounterUtilTest|ServiceArguments)\.'
run_ctest tsan thread test_workflows '^SelfUpdateTest\.'
run_ctest tsan thread test_load '^OffMainThreadLoadTest\.'
run_ctest asan address,undefined all '.'
