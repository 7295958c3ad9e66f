#!/bin/sh
# Host instructions per emulated instruction, counted by callgrind.
#
#   bench/callgrind.sh [CARTRIDGE...]
#
# For each cartridge and each refresh rate in REFRESHES (default "0 8"), runs
# brisklet-headless under valgrind --tool=callgrind twice, stopped at the FRAMES1-th and at
# the FRAMES2-th presented frame (defaults 10 and 40). Between the two stops the machine
# executes exactly (FRAMES2 - FRAMES1) x (refresh + 1) x 10010 instructions, so the
# difference of the two totals, divided by that, is the marginal cost of one emulated
# instruction with the start-up (loading, tables, valgrind's own) taken out. Line ticks,
# rendering of the shown frames, presentation and interrupt entries are included.
#
# Without CARTRIDGE the benchmark cartridge is written and used.
# Environment: BUILD (build directory, default build-bench at the top of the repository;
# relative to the current directory), FRAMES1, FRAMES2, REFRESHES, KEEP (a directory: the
# profiles of the longer runs are kept there for callgrind_annotate), SOUND (1: the runs
# make their sound, --wav, so the sound unit's work is counted in).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../build-bench}
build=$(cd "$build" 2>/dev/null && pwd) || { echo "callgrind.sh: no build directory ${BUILD:-build-bench}" >&2; exit 2; }
frames1=${FRAMES1:-10}
frames2=${FRAMES2:-40}
refreshes=${REFRESHES:-0 8}
tool=$build/brisklet-headless
[ -x "$tool" ] || { echo "callgrind.sh: no $tool (build the brisklet-headless target)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brisklet-callgrind-XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ $# -eq 0 ]; then
    [ -x "$build/bench/brisklet_bench" ] || { echo "callgrind.sh: build the brisklet_bench target" >&2; exit 2; }
    mkdir "$work/written"
    "$build/bench/brisklet_bench" --write-cart="$work/written/bench.gb"
    set -- "$work/written/bench.gb"
fi

# Total Ir of one run of $cart stopped at the given presented frame, refresh $refresh.
count() {
    out=$work/cg.$refresh.$1
    sound=
    [ "${SOUND:-0}" = 1 ] && sound="--wav $work/sound.wav"
    # shellcheck disable=SC2086  # $sound is two words or none
    (cd "$work" && XDG_CONFIG_HOME="$work" valgrind --tool=callgrind --callgrind-out-file="$out" \
        "$tool" --frames "$1" --refresh "$refresh" --timeout 100000 $sound "$cart" >/dev/null 2>"$work/log") ||
        { cat "$work/log" >&2; exit 1; }
    sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$work/log"
}

printf '%-20s' cartridge
for refresh in $refreshes; do printf ' %10s' "refresh $refresh"; done
printf '   (frames %s to %s)\n' "$frames1" "$frames2"
for source in "$@"; do
    # The cartridge runs from a copy, so that a battery cartridge's save file lands here.
    cart=$work/$(basename "$source")
    cp "$source" "$cart"
    printf '%-20s' "$(basename "$source")"
    for refresh in $refreshes; do
        rm -f "$work"/*.sav
        ir1=$(count "$frames1")
        rm -f "$work"/*.sav
        ir2=$(count "$frames2")
        instructions=$(( (frames2 - frames1) * (refresh + 1) * 10010 ))
        printf ' %10s' "$(awk -v a="$ir1" -v b="$ir2" -v n="$instructions" 'BEGIN { printf "%.2f", (b - a) / n }')"
        [ -n "${KEEP:-}" ] && mkdir -p "$KEEP" && cp "$work/cg.$refresh.$frames2" "$KEEP/$(basename "$source").r$refresh.cg"
    done
    printf '\n'
done
