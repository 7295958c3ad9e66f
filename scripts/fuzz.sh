#!/usr/bin/env bash
# Coverage-guided fuzzing with libFuzzer: cartridge images and battery files through the
# real loader, each run for a bounded number of instructions (tests/fuzz/fuzz_cartridge.cpp).
#   scripts/fuzz.sh [SECONDS]       default 60, on all cores (FUZZ_JOBS=N for fewer)
# Sets up clang, builds in build-fuzz/ with AddressSanitizer and UndefinedBehaviorSanitizer,
# makes the seed corpus with the project's cartridge builder, and grows the corpus in
# build-fuzz/corpus/ from one run to the next. What this run finds goes to
# build-fuzz/findings/ (emptied first; crash-*, timeout-*, oom-*, each an input to run
# again: build-fuzz/tests/fuzz/brisklet_fuzz_cartridge FILE). Exit status 0 when it found
# nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
build="$root/build-fuzz"

"$root/scripts/setup.sh" --fuzz-tools "$build" -DCMAKE_CXX_COMPILER=clang++ -DBRISKLET_FUZZ=ON \
  -DBRISKLET_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DBRISKLET_BENCH=OFF

seeds="$build/seeds" corpus="$build/corpus" findings="$build/findings"
rm -rf "$seeds" "$findings"
mkdir -p "$corpus" "$findings"
"$build/tests/fuzz/brisklet-fuzz-seeds" "$seeds"

# Every worker writes its files in a folder of its own, under a memory file system where
# there is one: every battery store syncs its file and its folder.
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm="$build"
work=$(mktemp -d "$shm/brisklet-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
set +e
TMPDIR="$work" "$build/tests/fuzz/brisklet_fuzz_cartridge" -fork="$jobs" -max_total_time="$seconds" \
  -max_len=100000 -timeout=30 -rss_limit_mb=4096 -artifact_prefix="$findings/" \
  "$corpus" "$seeds" 2>&1 | tee "$build/fuzz.log" | grep --line-buffered -E '^#[0-9]+: |ERROR|SUMMARY|fuzz_cartridge:'
fuzzer=${PIPESTATUS[0]}
set -e
status=0
[ "$fuzzer" -eq 0 ] || status=1
echo "fuzz.sh: ${seconds} s on ${jobs} jobs; corpus $(ls "$corpus" | wc -l) inputs; log in $build/fuzz.log"
# Inputs of the corpus that fail are written there too, though libFuzzer counts them not.
if [ -n "$(ls -A "$findings")" ]; then
  echo "fuzz.sh: $(ls "$findings" | wc -l) findings in $findings; the first one again:"
  first=$(ls "$findings" | head -1)
  TMPDIR="$work" "$build/tests/fuzz/brisklet_fuzz_cartridge" "$findings/$first" 2>&1 |
    grep -E 'fuzz_cartridge:|ERROR|SUMMARY|^    #[0-9]' | head -20 || true
  status=1
fi
exit $status
