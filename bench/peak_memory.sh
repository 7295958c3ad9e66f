#!/bin/sh
# Peak memory (maximum resident set size) of brisklet-headless running a cartridge.
#
#   bench/peak_memory.sh [CARTRIDGE...]
#
# Each cartridge runs for FRAMES presented frames (default 600) with every other frame
# shown (refresh 1), the most rendering the tool does, under /usr/bin/time -v.
# Without CARTRIDGE: the benchmark cartridge, and tobutobugirl.gb when it is present in
# $BRISKLET_ROM_DIR (default /work/shared/roms).
# Environment: BUILD (build directory, default build-bench at the top of the repository).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../build-bench}
build=$(cd "$build" 2>/dev/null && pwd) || { echo "peak_memory.sh: no build directory ${BUILD:-build-bench}" >&2; exit 2; }
frames=${FRAMES:-600}
tool=$build/brisklet-headless
[ -x "$tool" ] || { echo "peak_memory.sh: no $tool (build the brisklet-headless target)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "peak_memory.sh: needs /usr/bin/time (Debian package time)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brisklet-memory-XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ $# -eq 0 ]; then
    [ -x "$build/bench/brisklet_bench" ] || { echo "peak_memory.sh: build the brisklet_bench target" >&2; exit 2; }
    "$build/bench/brisklet_bench" --write-cart="$work/bench.gb"
    set -- "$work/bench.gb"
    rom=${BRISKLET_ROM_DIR:-/work/shared/roms}/tobutobugirl.gb
    [ -f "$rom" ] && set -- "$@" "$rom"
fi

# Each cartridge runs from a copy, so that a battery cartridge's save file lands here.
for source in "$@"; do
    cart=$work/run-$(basename "$source")
    cp "$source" "$cart"
    (cd "$work" && XDG_CONFIG_HOME="$work" /usr/bin/time -v "$tool" --frames "$frames" --refresh 1 \
        --timeout 100000 "$cart" >/dev/null 2>"$work/time.log") || { cat "$work/time.log" >&2; exit 1; }
    kib=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): \([0-9]*\)$/\1/p' "$work/time.log")
    echo "$(basename "$source"): peak resident memory $kib KiB"
done
