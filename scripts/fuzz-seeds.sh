#!/usr/bin/env bash
# Makes the boundary fuzzer's seeds from the tests' own records: runs the main
# test suite of a plain build (./build or $K3_BUILD_DIR) with K3_FUZZ_SEEDS set,
# so every record a test delivers to the module is written in the fuzzer's
# input form with the host's replies, and each test's life as one scenario
# (tests/support/FuzzSeeds.cpp), then keeps every life
# (fuzz/corpus/ProcessMessageFuzz/life-TEST-HASH) and up to $K3_SEEDS_PER_NAME
# (default 100) records per message name, of spread sizes, as NAME-HASH. Seeds made earlier (names
# ending in a 16-digit hash) are replaced; other seeds stay. Also rewrites the hand-made
# seeds (fuzz/seeds/make.py: scenarios no test records, as hand-NAME) and the
# dictionary (scripts/fuzz-dictionary.py), then builds the fuzz targets
# (scripts/fuzz.sh --build) and adds the records with one allocation failing
# that reach code the others do not (scripts/fuzz-sweep.py --lives --merge:
# fail-N-[LIFE-]NAME-HASH); the sweep fails on a sanitizer report,
# K3_SEEDS_SWEEP=0 leaves it out, and K3_SEEDS_SWEEP_MOST=N fails at most N of
# a record's allocations (0: only the seeds in each prepared life; the whole
# sweep, the default, is some 200 000 inputs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${K3_BUILD_DIR:-$root/build}
per=${K3_SEEDS_PER_NAME:-100}
corpus="$root/fuzz/corpus/ProcessMessageFuzz"
raw=$(mktemp -d)
trap 'rm -rf "$raw"' EXIT

K3_FUZZ_SEEDS="$raw" ctest --test-dir "$build" -LE '^(soak|load)$' --parallel "${K3_JOBS:-$(nproc)}" \
  --timeout 300 >/dev/null 2>&1 || echo "some tests failed; their records are kept all the same"

find "$corpus" -maxdepth 1 -type f -regextype posix-extended -regex '.*-[0-9a-f]{16}$' -delete
mkdir -p "$corpus"
# Per name: the files by size, then every k-th so that small and large ones stay.
ls "$raw" | sed -E 's/-[0-9a-f]{16}$//' | sort -u | while read -r name; do
  mapfile -t files < <(cd "$raw" && ls -S -- "$name"-???????????????? 2>/dev/null)
  n=${#files[@]}
  step=$(( n > per ? n / per : 1 ))
  for ((i = 0; i < n && i / step < per; i += step)); do cp -- "$raw/${files[i]}" "$corpus/"; done
done
echo "$(ls "$corpus" | wc -l) seeds in fuzz/corpus/ProcessMessageFuzz, from $(ls "$raw" | wc -l) records"
python3 "$root/fuzz/seeds/make.py"
python3 "$root/scripts/fuzz-dictionary.py"
if [ "${K3_SEEDS_SWEEP:-1}" != 0 ]; then
  "$root/scripts/fuzz.sh" --build
  most=()
  [ -z "${K3_SEEDS_SWEEP_MOST:-}" ] || most=(--most "$K3_SEEDS_SWEEP_MOST")
  python3 "$root/scripts/fuzz-sweep.py" "${K3_FUZZ_DIR:-$root/build-fuzz}/fuzz_ProcessMessageFuzz" --lives --merge \
    "${most[@]}"
fi
