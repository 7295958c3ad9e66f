#!/usr/bin/env bash
# The desktop program in a real window, under Xvfb with the real X platform: open the demo
# cartridge through File > Open... with synthetic keys, check that the screen shows the
# cartridge's picture at the stored magnification, press a joypad key and see the picture
# change, then open the File menu with Alt+F, close it with Escape and end the window with
# the next Escape, and check for an orderly stop. Before the demo, a cartridge
# that shows its frame count, given on the command line: the screen tells that it runs at
# the console's pace, faster while Backspace is held, and not at all while paused. Then the
# program once more, started as brisklet CART from another folder: the cartridge's picture,
# F11 to full screen (the picture at the largest whole factor, centred on black, the window
# over the whole screen with no window manager to help) and back to the very same window,
# Options > Keys..., and SIGTERM, which stores the battery file.
#   real_window_test.sh BUILD_DIR [SCREENSHOT_OUT [KEYS_SCREENSHOT_OUT]]
set -euo pipefail
build=$(cd "$1" && pwd)
version_text=$(cat "$build/version.txt")  # "Brisklet M.N Build B", from the build
screenshot_out=${2:-}
keys_screenshot_out=${3:-}
counter_maker="$build/tests/brisklet-test-frame-counter"
for tool in Xvfb xdotool /usr/bin/import /usr/bin/convert /usr/bin/compare "$counter_maker"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/test.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid= ; app_pid=
source "$(dirname "$0")/x_session.sh"
trap end_x_session EXIT
fail() {
  echo "FAIL: $*"
  describe_windows
  [ -f "$run/debugout.txt" ] && { echo "--- debugout.txt"; cat "$run/debugout.txt"; echo; }
  [ -s "$work/brisklet.log" ] && { echo "--- the program's output"; head -c 20000 "$work/brisklet.log"; }
  exit 1
}

# A folder with a space in its name, holding the cartridge and the start-up image.
run="$work/my games"
mkdir -p "$run" "$work/config/Corvale" "$work/expected"
cp "$build/demo/brisklet-demo.gb" "$build/demo/dmp.raw" "$run/"
magnification=3
printf '[Display%%20Settings]\nMagnification=%d\n' "$magnification" > "$work/config/Corvale/brisklet.conf"

# The picture the cartridge shows before any key, as the headless tool draws it.
(cd "$work/expected" && cp "$build/demo/brisklet-demo.gb" . &&
 "$build/brisklet-headless" --frames 30 --png expected.png brisklet-demo.gb >/dev/null)
convert "$work/expected/expected.png" -filter point -resize "$((magnification * 100))%" "$work/expected-big.png"

# An X server of our own.
start_x_server 1280x1024 "$work"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work"

# Started with the frame counter on its command line (typing into the file dialog is
# done once, for the demo below).
"$counter_maker" "$run/counter.gb"
(cd "$run" && exec "$build/brisklet" counter.gb) >"$work/brisklet.log" 2>&1 &
app_pid=$!
window=$(timeout 20 xdotool search --sync --name "^$version_text\$" | head -n1) || fail "no main window"
client_w=$((160 * magnification + 32)); client_h=$((144 * magnification + 32))
# The geometry: X Y WIDTH HEIGHT; equal to $1 (four numbers) when given.
geometry_is() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ -z "${1:-}" ] || [ "$X $Y $WIDTH $HEIGHT" = "$1" ]
}
width_is() { geometry_is && [ "$WIDTH" -eq "$1" ]; }
wait_until width_is "$client_w" || fail "window width $WIDTH, want $client_w"
menu_h=$((HEIGHT - client_h))
[ "$menu_h" -gt 10 ] && [ "$menu_h" -lt 60 ] || fail "window height $HEIGHT leaves no room for a menu bar"
screen_geometry="$((160 * magnification))x$((144 * magnification))+$((X + 16))+$((Y + menu_h + 16))"

shoot() { import -window root -crop "$screen_geometry" +repage "$1"; }
differing() { compare -metric AE -fuzz 2% "$1" "$2" null: 2>&1 || true; }
# Shoots into $1 until it shows the picture $2 (for up to 10 s); true when it did.
shows() {
  for _ in $(seq 40); do
    shoot "$1"
    [ "$(differing "$1" "$2")" = "0" ] && return 0
    sleep 0.25
  done
  return 1
}

# File > Open..., then the path typed into the file dialog. Without a window manager the
# keyboard focus does not come back by itself once the file dialog has closed.
open_cartridge() {
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  pick_menu_item "$window" f o
  await_dialog Open
  xdotool type --delay 15 "$1"
  xdotool key Return
  await_dialog_closed Open
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
}
# The frame counter: its top row of tiles is the count in binary, a dark tile for a 1.
# count_now prints the time of a screenshot (its middle) and the count it shows.
count_now() {
  local before after bits
  before=$(date +%s.%N)
  shoot "$work/count.png"
  after=$(date +%s.%N)
  bits=$(convert "$work/count.png" -crop "$((160 * magnification))x1+0+$((4 * magnification))" +repage txt:- |
         awk -v m="$magnification" -F'[ ,:()]+' \
           'NR > 1 && ($1 - 4 * m) % (8 * m) == 0 && $1 < 128 * m { printf "%d", ($3 < 128) }')
  [ ${#bits} -eq 16 ] || fail "no frame count on the screen ($bits)"
  echo "$(echo "$before $after" | awk '{ printf "%.3f", ($1 + $2) / 2 }') $((2#$bits))"
}
count_of() { count_now | cut -d' ' -f2; }
# The count has gone past $1; it goes up (the cartridge runs); it stands still.
count_beyond() { [ "$(count_of)" -gt "$1" ]; }
count_running() { local a; a=$(count_of); sleep 0.1; [ "$(count_of)" -gt "$a" ]; }
count_still() { local a; a=$(count_of); sleep 0.1; [ "$(count_of)" = "$a" ]; }
frames_per_second() {  # between two count_now results
  echo "$1 $2" | awk '{ printf "%.1f", ($4 - $2) / ($3 - $1) }'
}
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
xdotool windowfocus --sync "$window"
wait_until count_running || fail "the frame count does not run"
first=$(count_now)
sleep 4  # the interval the rate is measured over
second=$(count_now)
rate=$(frames_per_second "$first" "$second")
echo "frames a second on screen at Normal speed: $rate"
awk -v r="$rate" 'BEGIN { exit !(r >= 54 && r <= 66) }' || fail "$rate frames a second on screen, want 59.7"

# Backspace held: far faster (eight times the console's pace unless another multiple is
# chosen); let go: the console's pace again.
xdotool keydown BackSpace
sleep 0.3  # under way
held_from=$(count_now)
sleep 1  # the interval the fast rate is measured over
held_to=$(count_now)
xdotool keyup BackSpace
fast=$(frames_per_second "$held_from" "$held_to")
echo "frames a second with Backspace held: $fast"
awk -v r="$fast" 'BEGIN { exit !(r > 200) }' || fail "fast-forward gave only $fast frames a second"
sleep 0.3
third=$(count_now)
sleep 2  # the interval the rate is measured over
fourth=$(count_now)
rate=$(frames_per_second "$third" "$fourth")
awk -v r="$rate" 'BEGIN { exit !(r >= 50 && r <= 70) }' || fail "after fast-forward $rate frames a second"

# P pauses: the count stands still; Ctrl+Pause (X11's Break) goes on.
xdotool key p
wait_until count_still || fail "the count does not stop after P"
paused=$(count_now)
sleep 1  # a second of standing still
[ "$(count_now | cut -d' ' -f2)" = "$(echo "$paused" | cut -d' ' -f2)" ] || fail "the count moved while paused"
xdotool key ctrl+Pause
wait_until count_beyond "$(echo "$paused" | cut -d' ' -f2)" || fail "Ctrl+Pause did not let the game go on"

open_cartridge "$run/brisklet-demo.gb"
shows "$work/running.png" "$work/expected-big.png" ||
  fail "the screen does not show the cartridge's picture at magnification $magnification"

# Right held down moves the sprite: the picture changes.
moved() { shoot "$work/moved.png"; [ "$(differing "$work/moved.png" "$work/running.png")" != "0" ]; }
xdotool keydown Right
wait_until moved || { xdotool keyup Right; fail "the picture did not change after Right"; }
xdotool keyup Right

if [ -n "$screenshot_out" ]; then
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$screenshot_out"
fi

# A menu opened with Alt+F and closed with Escape gives the keys back to the window: the
# next Escape ends it, the emulation stopped first and battery RAM stored.
popups() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | wc -l; }
menu_open() { [ "$(popups)" -gt 1 ]; }
menu_closed() { [ "$(popups)" -eq 1 ]; }
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
xdotool windowfocus --sync "$window"
wait_until has_focus "$window" || true
xdotool key alt+f
wait_until menu_open || fail "Alt+F opened no menu"
xdotool key Escape
wait_until menu_closed || fail "Escape did not close the menu"
xdotool key Escape
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after Escape"
wait "$app_pid" || fail "the program ended with status $?"
app_pid=
tail -c 200 "$run/debugout.txt" | grep -q "Opening$run/brisklet-demo.sav\$" || fail "no orderly stop in the log"
[ "$(stat -c %s "$run/brisklet-demo.sav")" -eq 16384 ] || fail "battery file missing or short"

# brisklet CART, from a folder of its own (no battery file: the picture is the fresh one).
second="$work/second"
mkdir -p "$second"
cp "$build/demo/brisklet-demo.gb" "$second/"
(cd "$second" && exec "$build/brisklet" brisklet-demo.gb) >"$work/brisklet.log" 2>&1 &
app_pid=$!
window=$(timeout 20 xdotool search --sync --name "^$version_text\$" | head -n1) || fail "no main window for brisklet CART"
shows "$work/second.png" "$work/expected-big.png" || fail "brisklet CART does not show the cartridge's picture"
eval "$(xdotool getwindowgeometry --shell "$window")"
window_before="$X $Y $WIDTH $HEIGHT"

# F11: the whole screen, the picture 7 times (1024 / 144) at (80, 8) on black.
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
xdotool windowfocus --sync "$window"
xdotool key F11
wait_until geometry_is "0 0 1280 1024" || fail "full screen window at $X $Y $WIDTH $HEIGHT"
import -window root "$work/full.png"
convert "$work/expected/expected.png" -filter point -resize 700% "$work/expected-full.png"
convert "$work/full.png" -crop 1120x1008+80+8 +repage "$work/full-picture.png"
[ "$(differing "$work/full-picture.png" "$work/expected-full.png")" = "0" ] ||
  fail "full screen does not show the picture 7 times enlarged at (80, 8)"
convert "$work/full.png" -fill black -draw "rectangle 80,8 1199,1015" "$work/full-border.png"
convert -size 1280x1024 xc:black "$work/black.png"
[ "$(differing "$work/full-border.png" "$work/black.png")" = "0" ] || fail "full screen: not black around the picture"
xdotool key F11
wait_until geometry_is "$window_before" || fail "back from full screen at $X $Y $WIDTH $HEIGHT, was $window_before"

# Options > Keys...: the dialog, pictured; Escape leaves it as it was.
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
pick_menu_item "$window" o k
await_dialog Keys
keys=$dialog_id
if [ -n "$keys_screenshot_out" ]; then
  eval "$(xdotool getwindowgeometry --shell "$keys")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$keys_screenshot_out"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 5))
fi
xdotool windowfocus --sync "$keys"
xdotool key Escape
await_dialog_closed Keys

kill -TERM "$app_pid"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
wait "$app_pid" || fail "brisklet CART ended with status $? after SIGTERM"
app_pid=
[ "$(stat -c %s "$second/brisklet-demo.sav")" -eq 16384 ] || fail "no battery file after SIGTERM"
echo "PASS: real window at magnification $magnification, picture, joypad, the console's pace, fast-forward, pause and orderly stop; brisklet CART, full screen, Keys..."
