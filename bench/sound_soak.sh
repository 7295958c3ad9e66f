#!/bin/sh
# The window's sound at the console's pace on a loaded machine: every core kept busy by
# another job (one busy loop per core, at the normal priority) while brisklet_sound_soak
# plays the benchmark song's cartridge for SECONDS (default 600) against a reader at a
# device's pace; prints its figures every minute.
#
#   bench/sound_soak.sh [SECONDS [DRIFT_PPM]]
#
# Environment: BUILD (build directory, default build-bench at the top of the repository),
# LOAD (busy loops, default one per core; 0 for an idle machine).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../build-bench}
build=$(cd "$build" 2>/dev/null && pwd) || { echo "sound_soak.sh: no build directory ${BUILD:-build-bench}" >&2; exit 2; }
for tool in brisklet_sound_soak brisklet_music_cart; do
    [ -x "$build/bench/$tool" ] || { echo "sound_soak.sh: build the $tool target" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/brisklet-soak-XXXXXX")
loops=
cleanup() {
    # shellcheck disable=SC2086
    [ -n "$loops" ] && kill $loops 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
"$build/bench/brisklet_music_cart" "$work/song.gb"
load=${LOAD:-$(nproc)}
i=0
while [ "$i" -lt "$load" ]; do
    sh -c 'while :; do :; done' &
    loops="$loops $!"
    i=$((i + 1))
done
echo "$load busy loops on $(nproc) cores"
(cd "$work" && "$build/bench/brisklet_sound_soak" song.gb "${1:-600}" "${2:-0}")
