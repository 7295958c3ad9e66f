#!/usr/bin/env bash
# The processor time the whole desktop program uses while a cartridge runs, as a share of
# one core: brisklet in a window under its own Xvfb, the cartridge opened through
# File > Open... with synthetic keys, then its user and system time from /proc/PID/stat
# over SECONDS_MEASURED seconds (default 10), all its threads together. The X server's own
# share is printed beside it.
#
#   bench/cpu_share.sh [SPEED...]        speeds as in Options > Speed: 1, 2, 4, 0 (Unlimited);
#                                        default: 1 0
# Environment: BUILD (build directory, default build-bench at the top of the repository),
# CART (default tobutobugirl.gb in $BRISKLET_ROM_DIR, default /work/shared/roms), TOOLS
# ("all", or some of Tiles,Maps,Sprites,Memory,Registers: those Tools views open from the
# start, each in a place of its own).
# Needs Xvfb, xauth and xdotool (scripts/setup.sh --test-tools installs them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${BUILD:-$here/../build-bench}" && pwd)
cart=${CART:-${BRISKLET_ROM_DIR:-/work/shared/roms}/tobutobugirl.gb}
measured=${SECONDS_MEASURED:-10}
[ $# -gt 0 ] || set -- 1 0
[ -x "$build/brisklet" ] || { echo "cpu_share.sh: no $build/brisklet (build the project)" >&2; exit 2; }
[ -f "$cart" ] || { echo "cpu_share.sh: no cartridge $cart (set CART)" >&2; exit 2; }
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "cpu_share.sh: needs $tool" >&2; exit 2; }
done
ticks=$(getconf CLK_TCK)

work=$(mktemp -d "${TMPDIR:-/tmp}/brisklet-share-XXXXXX")
xvfb_pid= ; app_pid=
source "$here/../tests/desktop/x_session.sh"
trap end_x_session EXIT
fail() { echo "cpu_share.sh: $*" >&2; exit 1; }

busy_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

for speed in "$@"; do
  run="$work/run-$speed"
  mkdir -p "$run/config/Corvale"
  cp "$cart" "$run/cart.gb"
  printf '[Display%%20Settings]\nMagnification=2\n[Emulation]\nSpeed=%d\n' "$speed" > "$run/config/Corvale/brisklet.conf"
  if [ -n "${TOOLS:-}" ]; then
    printf '[Tools]\n' >> "$run/config/Corvale/brisklet.conf"
    # Around the main window, which the window system centres (784-1136 by 414-786).
    for view in "Tiles 0 0 300 500" "Registers 320 0 420 580" "Maps 1140 0 560 640" "Sprites 0 600 760 560" \
                "Memory 1140 650 760 520"; do
      read -r name x y width height <<< "$view"
      [ "$TOOLS" = all ] || [[ ",$TOOLS," == *",$name,"* ]] || continue
      printf '%sOpen=1\n%sX=%s\n%sY=%s\n%sWidth=%s\n%sHeight=%s\n' "$name" "$name" "$x" "$name" "$y" "$name" \
        "$width" "$name" "$height" >> "$run/config/Corvale/brisklet.conf"
    done
  fi

  start_x_server 1920x1200 "$run"
  (cd "$run" && XDG_CONFIG_HOME="$run/config" XDG_RUNTIME_DIR="$run" exec "$build/brisklet") >"$run/log" 2>&1 &
  app_pid=$!
  window=$(timeout 20 xdotool search --sync --name '^Brisklet 0.3 Build 74$' | head -n1)
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  pick_menu_item "$window" f o
  await_dialog Open
  xdotool type --delay 15 "$run/cart.gb"
  xdotool key Return
  await_dialog_closed Open
  sleep 3
  grep -qF "[$run/cart.gb]" "$run/debugout.txt" 2>/dev/null || fail "the cartridge was not opened"

  app_before=$(busy_ticks "$app_pid"); x_before=$(busy_ticks "$xvfb_pid")
  sleep "$measured"
  app_after=$(busy_ticks "$app_pid"); x_after=$(busy_ticks "$xvfb_pid")
  awk -v s="$speed" -v a=$((app_after - app_before)) -v x=$((x_after - x_before)) -v t="$ticks" -v d="$measured" \
    -v views="${TOOLS:+, Tools views open: $TOOLS}" \
    'BEGIN { printf "speed %s%s: brisklet %.1f %% of one core, Xvfb %.1f %% (over %d s)\n", (s == 0 ? "Unlimited" : "x" s), views, a / t / d * 100, x / t / d * 100, d }'

  kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=
  kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null || true; xvfb_pid=
done
