#!/usr/bin/env bash
# How much of the message handlers' source the boundary fuzzer reaches: builds
# the boundary target with clang's source coverage (no sanitizer) into
# build-fuzz-cov/ (or $K3_FUZZ_COV_DIR), runs it from the committed seeds for
# SECONDS (default 20; 0: the seeds alone), and sums llvm-cov's regions, lines
# and branches over the functions handleNAME. Unlike libFuzzer's edge count
# (scripts/fuzz.sh --edges), these leave out the compiler's clean-up blocks
# for exceptions, which only a failing allocation reaches.
#   scripts/fuzz-coverage.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${K3_FUZZ_COV_DIR:-$root/build-fuzz-cov}
seconds=${1:-20}
log=$(mktemp)
scratch=$(mktemp -d)
trap 'rm -f "$log"; rm -rf "$scratch"' EXIT

if ! { CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DK3_BUILD_FUZZ=ON -DK3_BUILD_TESTS=OFF -DK3_BUILD_BENCH=OFF -DK3_SANITIZE=fuzzer-no-link \
         "-DCMAKE_CXX_FLAGS=-fprofile-instr-generate -fcoverage-mapping" \
         "-DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate" &&
       cmake --build "$dir" --parallel "${K3_JOBS:-$(nproc)}" --target fuzz_ProcessMessageFuzz; } >"$log" 2>&1; then
  tail -40 "$log"; exit 1
fi

mkdir -p "$scratch/home" "$scratch/root" "$scratch/app" "$scratch/corpus" "$scratch/profiles"
run=(-max_total_time="$seconds")
[ "$seconds" = 0 ] && run=(-runs=0)
mapfile -t options <"$root/fuzz/ProcessMessageFuzz.options"
(cd "$scratch" && K3_HOME="$scratch/home" K3_SYSTEM_ROOT="$scratch/root" K3_OPEN_URLS=0 \
   K3_MAIN_EXECUTABLE="$scratch/app/k3host" LLVM_PROFILE_FILE="$scratch/profiles/%p.profraw" \
   "$dir/fuzz_ProcessMessageFuzz" "${run[@]}" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
   -dict="$root/fuzz/ProcessMessageFuzz.dict" "${options[@]}" "$scratch/corpus" \
   "$root/fuzz/corpus/ProcessMessageFuzz") >"$log" 2>&1 || { tail -40 "$log"; exit 1; }
grep -E "^Done" "$log" || true
llvm-profdata-14 merge -sparse "$scratch"/profiles/*.profraw -o "$scratch/merged.profdata"
mapfile -t sources < <(cd "$root" && ls core/*.cpp workflows/*.cpp window/*.cpp dialogs/*.cpp preferences/*.cpp |
                       sed "s|^|$root/|")
llvm-cov-14 report "$dir/fuzz_ProcessMessageFuzz" -instr-profile="$scratch/merged.profdata" -show-functions \
  "${sources[@]}" 2>/dev/null |
  awk '$1 ~ /^_Z[0-9]+handle[A-Z]/ { n++; r += $2; rm += $3; l += $5; lm += $6; b += $(NF-2); bm += $(NF-1) }
       END { printf "%d handlers: regions %d of %d, lines %d of %d, branches %d of %d reached\n",
                    n, r - rm, r, l - lm, l, b - bm, b }'
