#!/bin/sh
# Pitch and aliases of a held channel-1 square, from the sound unit alone: for each note
# (period values 1899, 2000 and 2018: 879.7, 2730.7 and 4369.1 Hz, duty 50 %), one and a
# half seconds at 48 kHz written by brisklet_sound_tone, measured by tone_peaks.py (the
# strongest spectral peak that is no harmonic of the note, in dB under it).
#
#   bench/alias.sh [PERIOD...]
#
# Environment: BUILD (build directory, default build-bench at the top of the repository),
# RATE (samples a second, default 48000), DUTY (0-3, default 2).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../build-bench}
tool=$build/bench/brisklet_sound_tone
[ -x "$tool" ] || { echo "alias.sh: no $tool (build the brisklet_sound_tone target)" >&2; exit 2; }
[ $# -gt 0 ] || set -- 1899 2000 2018

work=$(mktemp -d "${TMPDIR:-/tmp}/brisklet-alias-XXXXXX")
trap 'rm -rf "$work"' EXIT
for period in "$@"; do
    "$tool" "$work/note.wav" "$period" "${DUTY:-2}" 1.5 "${RATE:-48000}" >/dev/null
    hz=$(awk -v p="$period" 'BEGIN { printf "%.4f", 131072 / (2048 - p) }')
    printf 'period %4s: %s\n' "$period" "$("$here/tone_peaks.py" "$work/note.wav" "$hz")"
done
