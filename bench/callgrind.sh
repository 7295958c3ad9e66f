#!/bin/sh
# Host instructions per emulated instruction of the run loop, counted by callgrind.
#
#   bench/callgrind.sh [CARTRIDGE]
#
# Runs brisklet-headless under valgrind --tool=callgrind twice, stopped at the FRAMES1-th
# and at the FRAMES2-th presented frame with REFRESH frames skipped between two shown
# frames. Between the two stops the machine executes exactly
# (FRAMES2 - FRAMES1) x (REFRESH + 1) x 10010 instructions, so the difference of the two
# totals, divided by that, is the cost of one emulated instruction with the start-up
# (loading, tables, valgrind's own) taken out. Line ticks, rendering of the shown frames
# and interrupt entries are included, spread over the instructions.
#
# Without CARTRIDGE the benchmark cartridge is written and used.
# Environment: BUILD (build directory, default build-bench at the top of the repository),
# FRAMES1 (default 100), FRAMES2 (default 400), REFRESH (default 8).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../build-bench}
frames1=${FRAMES1:-100}
frames2=${FRAMES2:-400}
refresh=${REFRESH:-8}
tool=$build/brisklet-headless
[ -x "$tool" ] || { echo "callgrind.sh: no $tool (build the brisklet-headless target)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brisklet-callgrind-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The cartridge runs from a copy, so that a battery cartridge's save file lands here.
if [ $# -ge 1 ]; then
    cart=$work/$(basename "$1")
    cp "$1" "$cart"
else
    [ -x "$build/bench/brisklet_bench" ] || { echo "callgrind.sh: build the brisklet_bench target" >&2; exit 2; }
    cart=$work/bench.gb
    "$build/bench/brisklet_bench" --write-cart="$cart"
fi

# Total Ir of one run stopped at the given presented frame.
count() {
    (cd "$work" && XDG_CONFIG_HOME="$work" valgrind --tool=callgrind --callgrind-out-file="$work/cg.$1" \
        "$tool" --frames "$1" --refresh "$refresh" --timeout 100000 "$cart" >/dev/null 2>"$work/log.$1") ||
        { cat "$work/log.$1" >&2; exit 1; }
    sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$work/log.$1"
}

ir1=$(count "$frames1")
ir2=$(count "$frames2")
instructions=$(( (frames2 - frames1) * (refresh + 1) * 10010 ))
echo "cartridge: ${1:-the benchmark cartridge}"
echo "host instructions: $ir1 at frame $frames1, $ir2 at frame $frames2"
echo "emulated instructions between them: $instructions"
awk -v a="$ir1" -v b="$ir2" -v n="$instructions" \
    'BEGIN { printf "host instructions per emulated instruction: %.2f\n", (b - a) / n }'
if [ -n "${KEEP:-}" ]; then cp "$work/cg.$frames2" "$KEEP"; echo "callgrind profile of the longer run: $KEEP"; fi
