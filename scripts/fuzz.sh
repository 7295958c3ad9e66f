#!/usr/bin/env bash
# Coverage-guided fuzzing with libFuzzer, the time split between two targets: cartridge
# images and battery files through the real loader, each run for a bounded number of
# instructions (tests/fuzz/fuzz_cartridge.cpp), then machine states put into running
# machines (tests/fuzz/fuzz_state.cpp).
#   scripts/fuzz.sh [SECONDS]       default 60 in all, on all cores (FUZZ_JOBS=N for fewer)
# Sets up clang, builds in build-fuzz/ with AddressSanitizer and UndefinedBehaviorSanitizer,
# makes the seed corpora with the project's cartridge builder, and grows each target's
# corpus in build-fuzz/corpus/ (cartridges) and build-fuzz/corpus-state/ from one run to
# the next. What this run finds goes to build-fuzz/findings/ (emptied first;
# cartridge-crash-*, state-timeout-*, ..., each an input to run again:
# build-fuzz/tests/fuzz/brisklet_fuzz_cartridge FILE, or brisklet_fuzz_state FILE). Exit
# status 0 when it found nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
build="$root/build-fuzz"

"$root/scripts/setup.sh" --fuzz-tools "$build" -DCMAKE_CXX_COMPILER=clang++ -DBRISKLET_FUZZ=ON \
  -DBRISKLET_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DBRISKLET_BENCH=OFF

seeds="$build/seeds" findings="$build/findings"
rm -rf "$seeds" "$findings"
mkdir -p "$build/corpus" "$build/corpus-state" "$findings"
"$build/tests/fuzz/brisklet-fuzz-seeds" "$seeds/cartridge" "$seeds/state"

# Every worker writes its files in a folder of its own, under a memory file system where
# there is one: every battery store syncs its file and its folder.
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm="$build"
work=$(mktemp -d "$shm/brisklet-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
: >"$build/fuzz.log"

# fuzz NAME SECONDS CORPUS MAX_LEN: one target for its share of the time; its status.
fuzz() {
  local name=$1 time=$2 corpus=$3 maxLen=$4
  set +e
  TMPDIR="$work" "$build/tests/fuzz/brisklet_fuzz_$name" -fork="$jobs" -max_total_time="$time" \
    -max_len="$maxLen" -timeout=30 -rss_limit_mb=4096 -artifact_prefix="$findings/$name-" \
    "$corpus" "$seeds/$name" 2>&1 | tee -a "$build/fuzz.log" |
    grep --line-buffered -E '^#[0-9]+: |ERROR|SUMMARY|fuzz_(cartridge|state):'
  local status=${PIPESTATUS[0]}
  set -e
  echo "fuzz.sh: $name: ${time} s on ${jobs} jobs; corpus $(ls "$corpus" | wc -l) inputs"
  return "$status"
}

# Cartridges first, with the larger share: the loader and the machine's code run there.
cartridgeTime=$(( (seconds + 1) / 2 ))
status=0
fuzz cartridge "$cartridgeTime" "$build/corpus" 100000 || status=1
# The largest state of the state cartridges (eight RAM banks) and its flags byte fit.
fuzz state "$(( seconds - cartridgeTime > 0 ? seconds - cartridgeTime : 1 ))" "$build/corpus-state" 140000 || status=1
echo "fuzz.sh: log in $build/fuzz.log"
# Inputs of the corpus that fail are written there too, though libFuzzer counts them not.
if [ -n "$(ls -A "$findings")" ]; then
  echo "fuzz.sh: $(ls "$findings" | wc -l) findings in $findings; the first one again:"
  first=$(ls "$findings" | head -1)
  TMPDIR="$work" "$build/tests/fuzz/brisklet_fuzz_${first%%-*}" "$findings/$first" 2>&1 |
    grep -E 'fuzz_(cartridge|state):|ERROR|SUMMARY|^    #[0-9]' | head -20 || true
  status=1
fi
exit $status
