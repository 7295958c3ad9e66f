#!/bin/sh
# Frames per second against Gambatte (Debian's libretro-gambatte), every frame rendered and
# both making their sound (Brisklet's sound unit at 48 kHz, as the window runs it).
#
#   bench/fps_vs_gambatte.sh [CARTRIDGE...]
#
# Installs libretro-gambatte when it is missing (apt, with sudo when not root), configures
# and builds fps_runner, then for each cartridge runs Gambatte and Brisklet by turns, three
# rounds, pinned to one core (taskset -c $CPU, default 2), FRAMES frames each (default 3000),
# and prints the median frames per second of each and their ratio. Without CARTRIDGE: the
# benchmark cartridge, and tobutobugirl.gb and dmg-acid2.gb when present in
# $BRISKLET_ROM_DIR (default /work/shared/roms).
# Environment: BUILD (build directory, default build-bench at the top of the repository).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../build-bench}
frames=${FRAMES:-3000}
cpu=${CPU:-2}
core=/usr/lib/x86_64-linux-gnu/libretro/gambatte_libretro.so

if [ ! -f "$core" ]; then
    as_root=""
    [ "$(id -u)" -eq 0 ] || as_root=sudo
    $as_root apt-get update -q
    DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -q --no-install-recommends libretro-gambatte
fi
cmake -S "$here/.." -B "$build" >/dev/null
cmake --build "$build" --target fps_runner brisklet_bench -j4 >/dev/null
build=$(cd "$build" && pwd)
runner=$build/bench/fps_runner

work=$(mktemp -d "${TMPDIR:-/tmp}/brisklet-fps-XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ $# -eq 0 ]; then
    "$build/bench/brisklet_bench" --write-cart="$work/bench.gb"
    set -- "$work/bench.gb"
    roms=${BRISKLET_ROM_DIR:-/work/shared/roms}
    for rom in tobutobugirl.gb dmg-acid2.gb; do [ -f "$roms/$rom" ] && set -- "$@" "$roms/$rom"; done
fi

# frames/s of one run: the number before "frames/s" on the runner's line.
fps() { taskset -c "$cpu" "$runner" "$@" "$frames" 2>/dev/null | sed -n 's/.*: \([0-9.]*\) frames\/s$/\1/p'; }
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }

printf '%-18s %12s %12s %8s\n' cartridge gambatte brisklet ratio
for source in "$@"; do
    # Each runs from a copy, so that a battery cartridge's save file lands here.
    cart=$work/run-$(basename "$source")
    cp "$source" "$cart"
    g1=$(cd "$work" && fps libretro "$core" "$cart"); b1=$(cd "$work" && XDG_CONFIG_HOME="$work" fps brisklet "$cart")
    g2=$(cd "$work" && fps libretro "$core" "$cart"); b2=$(cd "$work" && XDG_CONFIG_HOME="$work" fps brisklet "$cart")
    g3=$(cd "$work" && fps libretro "$core" "$cart"); b3=$(cd "$work" && XDG_CONFIG_HOME="$work" fps brisklet "$cart")
    g=$(median "$g1" "$g2" "$g3"); b=$(median "$b1" "$b2" "$b3")
    printf '%-18s %12s %12s %8s\n' "$(basename "$source")" "$g" "$b" "$(awk -v b="$b" -v g="$g" 'BEGIN { printf "%.1f", b / g }')"
done
