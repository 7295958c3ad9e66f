#!/usr/bin/env bash
# The pace the desktop program keeps in a real window, read off its screen: brisklet under an
# Xvfb of its own runs the frame counter (tests/desktop/frame_counter_cart.cpp, which draws
# its frame count in binary across its top row), and screenshots before and after an
# interval give the frames a second the game ran:
#   - with Backspace held, at each multiple of Emulation > Speed > Fast-Forward (stored as
#     Emulation/FastForward before the start);
#   - with R held after 12 s of play, with the X server's key repeat on (Xvfb's default:
#     after 660 ms, 25 repeats a second, each a release and a press that Qt marks as a
#     repeat) and off; and held with a real release and press 25 times a second, as the
#     repeats come from a window system that does not mark them.
# (Unlimited fast-forward runs past the counter's 16 bits within a second: brisklet_pacing_bench
# measures it.)
#
#   bench/window_pace.sh [SECONDS]      each interval SECONDS long (default 3)
# Environment: BUILD (build directory, default build-bench at the top of the repository).
# Needs Xvfb, xdotool and ImageMagick (scripts/setup.sh --test-tools installs them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${BUILD:-$here/../build-bench}" && pwd)
interval=${1:-3}
counter_maker="$build/tests/brisklet-test-frame-counter"
for tool in Xvfb xdotool /usr/bin/import /usr/bin/convert "$build/brisklet" "$counter_maker"; do
  command -v "$tool" >/dev/null || { echo "window_pace.sh: needs $tool (build the project, scripts/setup.sh --test-tools)" >&2; exit 2; }
done
version_text=$(cat "$build/version.txt")

work=$(mktemp -d "${TMPDIR:-/tmp}/brisklet-pace-XXXXXX")
xvfb_pid= ; app_pid=
source "$here/../tests/desktop/x_session.sh"
trap end_x_session EXIT
fail() { echo "window_pace.sh: $*" >&2; exit 1; }
"$counter_maker" "$work/counter.gb"
m=2

# Starts brisklet on the counter with the settings given (INI lines) under an X server started
# with the options given; leaves the screen's place in geometry.
start() {  # settings, Xvfb options...
  local settings=$1; shift
  end_x_session_only
  mkdir -p "$work/config/Corvale"
  printf '[Display%%20Settings]\nMagnification=%d\n%b' "$m" "$settings" > "$work/config/Corvale/brisklet.conf"
  exec 3> "$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp "$@" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  exec 3>&-
  export DISPLAY=":$(head -n1 "$work/display")"
  (cd "$work" && XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" exec "$build/brisklet" counter.gb) \
    >"$work/log" 2>&1 &
  app_pid=$!
  window=$(timeout 20 xdotool search --sync --name "^$version_text\$" | head -n1) || fail "no window"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$window")"
  geometry="$((160 * m))x$((144 * m))+$((X + 16))+$((Y + HEIGHT - 144 * m - 16))"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  xdotool windowfocus --sync "$window"
}
end_x_session_only() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  app_pid= ; xvfb_pid=
}
# The time of a screenshot (its middle) and the count it shows.
count_now() {
  local before after bits
  before=$(date +%s.%N)
  import -window root -crop "$geometry" +repage "$work/count.png"
  after=$(date +%s.%N)
  bits=$(convert "$work/count.png" -crop "$((160 * m))x1+0+$((4 * m))" +repage txt:- |
    awk -v m="$m" -F'[ ,:()]+' 'NR > 1 && ($1 - 4 * m) % (8 * m) == 0 && $1 < 128 * m { printf "%d", ($3 < 128) }')
  [ ${#bits} -eq 16 ] || fail "no frame count on the screen"
  echo "$(echo "$before $after" | awk '{ printf "%.3f", ($1 + $2) / 2 }') $((2#$bits))"
}
rate() { echo "$1 $2" | awk '{ r = ($4 - $2) / ($3 - $1); printf "%.1f", (r < 0 ? -r : r) }'; }
# The frames a second while key $1 is held (after 0.8 s, past the key repeat's delay).
held_rate() {
  xdotool keydown "$1"
  sleep 0.8
  local from to
  from=$(count_now); sleep "$interval"; to=$(count_now)
  xdotool keyup "$1"
  rate "$from" "$to"
}

for multiple in 2 4 8 16; do
  start "[Emulation]\nFastForward=$multiple\n"
  sleep 1
  echo "fast-forward x$multiple (Backspace held): $(held_rate BackSpace) frames a second"
done
for repeat in on off; do
  start "" $([ "$repeat" = on ] && echo r || echo -r)
  sleep 12  # history to rewind through
  echo "rewind (R held), key repeat $repeat: $(held_rate r) frames a second"
done
start "" -r
sleep 12
xdotool keydown r
sleep 0.8
from=$(count_now)
end=$(echo "$(date +%s.%N) $interval" | awk '{ printf "%.3f", $1 + $2 }')
while awk -v e="$end" -v n="$(date +%s.%N)" 'BEGIN { exit !(n < e) }'; do
  xdotool keyup r keydown r
  sleep 0.04
done
to=$(count_now)
xdotool keyup r
echo "rewind (R held), released and pressed again 25 times a second: $(rate "$from" "$to") frames a second"
