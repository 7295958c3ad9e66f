#!/usr/bin/env bash
# Start-up time of brisklet-headless: process start to the first instruction.
#
#   bench/startup.sh [CARTRIDGE...]
#
# Runs `brisklet-headless --frames 0` RUNS times (default 21) per cartridge: the process
# starts, constructs the machine (dispatch tables, tile-row table), loads the cartridge and
# its battery file and resets, and stops before the first instruction; then it destroys
# the machine and ends. The median wall time of the whole process is printed, an upper
# bound of the start-up itself. Without CARTRIDGE: the benchmark cartridge and
# tobutobugirl.gb when present in $BRISKLET_ROM_DIR (default /work/shared/roms).
# Environment: BUILD (build directory, default build-bench at the top of the repository).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${BUILD:-$here/../build-bench}" 2>/dev/null && pwd) || { echo "startup.sh: no build directory" >&2; exit 2; }
runs=${RUNS:-21}
tool=$build/brisklet-headless
[ -x "$tool" ] || { echo "startup.sh: no $tool (build the brisklet-headless target)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brisklet-startup-XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ $# -eq 0 ]; then
    "$build/bench/brisklet_bench" --write-cart="$work/bench.gb"
    set -- "$work/bench.gb"
    rom=${BRISKLET_ROM_DIR:-/work/shared/roms}/tobutobugirl.gb
    [ -f "$rom" ] && set -- "$@" "$rom"
fi

for source in "$@"; do
    cart=$work/run-$(basename "$source")
    cp "$source" "$cart"
    times=()
    for ((i = 0; i < runs; ++i)); do
        start=$EPOCHREALTIME
        (cd "$work" && XDG_CONFIG_HOME="$work" "$tool" --frames 0 "$cart" >/dev/null)
        end=$EPOCHREALTIME
        times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", (b - a) * 1000 }')")
    done
    median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(( (runs + 1) / 2 ))p")
    echo "$(basename "$source"): start-up $median ms (median of $runs, process start to exit before the first instruction)"
done
