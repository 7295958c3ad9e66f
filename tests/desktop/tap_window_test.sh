#!/usr/bin/env bash
# A key tapped in a real window reaches the game: under Xvfb with the real X platform,
# xdotool key Return (a press and its release at once, well inside one frame) on the
# frame counter, whose second row counts the frames in which its vertical-blank code found
# Start down. Each tap must count exactly once, at the console's pace.
#   tap_window_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
version_text=$(cat "$build/version.txt")  # "Brisklet M.N Build B", from the build
counter_maker="$build/tests/brisklet-test-frame-counter"
for tool in Xvfb xdotool /usr/bin/import /usr/bin/convert "$counter_maker"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/test.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid= ; app_pid=
source "$(dirname "$0")/x_session.sh"
trap end_x_session EXIT
fail() {
  echo "FAIL: $*"
  describe_windows
  [ -s "$work/brisklet.log" ] && { echo "--- the program's output"; head -c 20000 "$work/brisklet.log"; }
  exit 1
}

magnification=2
mkdir -p "$work/config/Corvale"
printf '[Display%%20Settings]\nMagnification=%d\n' "$magnification" > "$work/config/Corvale/brisklet.conf"
"$counter_maker" "$work/counter.gb"
start_x_server 1024x768 "$work"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work"
(cd "$work" && exec "$build/brisklet" counter.gb) >"$work/brisklet.log" 2>&1 &
app_pid=$!
window=$(timeout 20 xdotool search --sync --name "^$version_text\$" | head -n1) || fail "no main window"
sized() { eval "$(xdotool getwindowgeometry --shell "$window")"; [ "$WIDTH" -eq $((160 * magnification + 32)) ]; }
wait_until sized || fail "the window does not take its size"
menu_h=$((HEIGHT - (144 * magnification + 32)))
screen_geometry="$((160 * magnification))x$((144 * magnification))+$((X + 16))+$((Y + menu_h + 16))"

# The count the screen's tile row $1 (0: frames, 1: frames with Start down) shows.
count_in_row() {
  import -window root -crop "$screen_geometry" +repage "$work/count.png"
  local bits
  bits=$(convert "$work/count.png" -crop "$((160 * magnification))x1+0+$(((8 * $1 + 4) * magnification))" +repage txt:- |
         awk -v m="$magnification" -F'[ ,:()]+' \
           'NR > 1 && ($1 - 4 * m) % (8 * m) == 0 && $1 < 128 * m { printf "%d", ($3 < 128) }')
  [ ${#bits} -eq 16 ] || fail "no count in tile row $1 ($bits)"
  echo $((2#$bits))
}
presses() { count_in_row 1; }
running() { [ "$(count_in_row 0)" -gt 30 ]; }

xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
xdotool windowfocus --sync "$window"
wait_until running || fail "the counter does not run"
[ "$(presses)" -eq 0 ] || fail "Start counted before any key"

presses_are() { [ "$(presses)" -eq "$1" ]; }
for taps in 1 2 3 4 5; do
  xdotool key Return
  wait_until presses_are "$taps" || fail "after $taps taps of Return the game saw Start in $(presses) frames"
done
echo "5 taps of Return (xdotool key): Start seen in exactly 5 frames"

xdotool key Escape
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after Escape"
wait "$app_pid" || fail "the program ended with status $?"
app_pid=
echo "PASS: every tap of a key reaches the game, once"
