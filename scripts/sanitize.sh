#!/usr/bin/env bash
# Builds everything under a sanitizer and runs the whole test suite with it, one
# process per test through ctest: ThreadSanitizer into build-tsan/, and
# AddressSanitizer with UndefinedBehaviorSanitizer (and LeakSanitizer) into
# build-asan/ (or under $K3_SANITIZE_DIR).
#   scripts/sanitize.sh [--ci] [tsan] [asan]   both when none is named
# A test is never retried here: a sanitizer report is a defect even when it
# fires once. Besides the tests' results, every test's output (ctest's
# LastTest.log) is scanned for reports, so one that a test survives (a child
# process's, or a race the test outlives) fails the run too; the tests that
# reported are listed. With --ci only failures print their detail.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=${K3_SANITIZE_DIR:-$root}
. "$root/scripts/phase.sh"
quiet=0
if [ "${1:-}" = "--ci" ]; then quiet=1; shift; fi
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(tsan asan)

reports='WARNING: ThreadSanitizer|ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:'
export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp"
export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

build() {  # kind sanitizers
  local dir="$base/build-$1" log
  log=$(mktemp)
  if ! { cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
           -DK3_SANITIZE="$2" -DK3_BUILD_BENCH=OFF &&
         cmake --build "$dir" --parallel "${K3_JOBS:-$(nproc)}"; } >"$log" 2>&1; then
    tail -40 "$log"; rm -f "$log"; return 1
  fi
  rm -f "$log"
}

# Names of the tests whose output in the log holds a sanitizer report.
reporting_tests() {  # LastTest.log
  awk -v re="$reports" '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
                        $0 ~ re && name != "" { print name; name = "" }' "$1" | sort -u
}

run() {  # kind
  local dir="$base/build-$1" log status=0 found
  log=$(mktemp)
  ctest --test-dir "$dir" --output-on-failure --parallel "${K3_JOBS:-$(nproc)}" --timeout 300 >"$log" 2>&1 || status=1
  found=$(reporting_tests "$dir/Testing/Temporary/LastTest.log")
  if [ $status -ne 0 ] || [ -n "$found" ]; then
    grep -E "^[0-9]+% tests passed|\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception)\)" "$log" || true
    [ $quiet -eq 1 ] && [ -z "$found" ] && tail -80 "$log"
    if [ -n "$found" ]; then
      echo "sanitizer reports ($1) in:"; echo "$found" | sed 's/^/  /'
      echo "(full output: $dir/Testing/Temporary/LastTest.log)"
    fi
    rm -f "$log"; return 1
  fi
  [ $quiet -eq 1 ] || tail -3 "$log"
  rm -f "$log"
}

failed=0
for kind in "${kinds[@]}"; do
  case $kind in
    tsan) flags=thread ;;
    asan) flags=address,undefined ;;
    *) echo "unknown sanitizer set $kind (tsan, asan)"; exit 2 ;;
  esac
  phase "$kind: build" build "$kind" "$flags" || { failed=1; continue; }
  phase "$kind: tests" run "$kind" || failed=1
done
exit $failed
