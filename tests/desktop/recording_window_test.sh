#!/usr/bin/env bash
# An input recording made in a real window, under Xvfb with the real X platform: the demo
# cartridge opened through File > Open..., Emulation > Record Input... with the name the
# dialog suggests, the sprite moved with the arrow keys, the game paused and Emulation >
# Stop Recording. The command the recording's events file names, run as it stands, must
# end in the picture the window shows then, pixel for pixel: the screenshot F12 saves (the
# frame, without the on-screen messages and marks drawn over the window's picture).
#   recording_window_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
version_text=$(cat "$build/version.txt")  # "Brisklet M.N Build B", from the build
for tool in Xvfb xdotool /usr/bin/import /usr/bin/convert /usr/bin/compare; do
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
  [ -f "$recording" ] && { echo "--- $recording"; head -c 3000 "$recording"; }
  [ -s "$work/brisklet.log" ] && { echo "--- the program's output"; head -c 20000 "$work/brisklet.log"; }
  exit 1
}
wait_for_log() {  # text
  for _ in $(seq 100); do grep -qF "$1" "$run/debugout.txt" 2>/dev/null && return 0; sleep 0.1; done
  fail "no \"$1\" in the log"
}

# A folder with a space in its name: the replay command must quote it.
run="$work/my games"
recording="$run/brisklet-demo-input.txt"
mkdir -p "$run" "$work/config" "$work/data" "$work/replay" "$work/pictures"
cp "$build/demo/brisklet-demo.gb" "$build/demo/dmp.raw" "$run/"
magnification=2

start_x_server 1280x1024 "$work"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work"
echo "XDG_PICTURES_DIR=\"$work/pictures\"" > "$work/config/user-dirs.dirs"

(cd "$run" && exec "$build/brisklet") >"$work/brisklet.log" 2>&1 &
app_pid=$!
window=$(timeout 20 xdotool search --sync --name "^$version_text\$" | head -n1) || fail "no main window"
# The window at its size: X Y WIDTH HEIGHT.
sized() { eval "$(xdotool getwindowgeometry --shell "$window")"; [ "$WIDTH" -eq $((160 * magnification + 32)) ]; }
wait_until sized || fail "the window does not take its size"
menu_h=$((HEIGHT - (144 * magnification + 32)))
screen_geometry="$((160 * magnification))x$((144 * magnification))+$((X + 16))+$((Y + menu_h + 16))"
shoot() { import -window root -crop "$screen_geometry" +repage "$1"; }
differing() { compare -metric AE -fuzz 2% "$1" "$2" null: 2>&1 || true; }
# The screen shows the same picture in two shots 0.1 s apart.
settled() {
  shoot "$work/settle-a.png"; sleep 0.1; shoot "$work/settle-b.png"
  [ "$(differing "$work/settle-a.png" "$work/settle-b.png")" = "0" ]
}

# Without a window manager the keyboard focus does not come back by itself once a dialog
# has closed: the pointer over the window gives it back.
focus_window() {
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  xdotool windowfocus --sync "$window"
  wait_until has_focus "$window" || true  # the keys that follow tell whether it came
}
menu() {  # the menu's and the item's accelerator keys
  focus_window
  pick_menu_item "$window" "$1" "$2"
}

menu f o
await_dialog Open
xdotool type --delay 15 "$run/brisklet-demo.gb"
xdotool key Return
await_dialog_closed Open
focus_window
wait_for_log "RUNNING ROM CODE"
wait_until settled || fail "the start picture does not settle"
shoot "$work/start.png"

menu e i  # Record Input..., under the suggested name
await_dialog "Record Input"
xdotool key Return
await_dialog_closed "Record Input"
focus_window
wait_for_log "Recording input to $recording"
xdotool keydown Right; sleep 0.8; xdotool keyup Right
# Paused while the sprite moves, so that each frame's picture differs from the one before;
# then stopped: the picture stays that of the recording's last frame.
xdotool keydown Down; sleep 0.5
xdotool key p
wait_until settled || fail "the picture does not stand still after P"
xdotool keyup Down
menu e o  # Stop Recording
wait_for_log "Recording stopped after"
wait_until settled || fail "the picture does not settle after the recording"
shoot "$work/window.png"
[ "$(differing "$work/window.png" "$work/start.png")" != "0" ] || fail "the sprite did not move while recording"
xdotool key F12
shot="$work/pictures/brisklet-demo-001.png"
for _ in $(seq 100); do [ -s "$shot" ] && break; sleep 0.1; done
[ -s "$shot" ] || fail "F12 saved no screenshot"

replay=$(sed -n 's/^# replay: //p' "$recording")
frames=$(sed -n 's/^# frames: //p' "$recording")
[ -n "$replay" ] && [ "${frames:-0}" -gt 60 ] || fail "no replay command or too few frames in the recording"
grep -q '^[0-9]*:[0-9A-F][0-9A-F]$' "$recording" || fail "no events in the recording"
echo "recorded $frames frames; replaying: $replay"
(cd "$work/replay" && PATH="$build:$PATH" && eval "$replay --png replay.png" >/dev/null) ||
  fail "the replay command failed"
[ "$(differing "$shot" "$work/replay/replay.png")" = "0" ] ||
  fail "the replay ends in another picture than the window's ($(differing "$shot" "$work/replay/replay.png") pixels differ)"
# One frame short is another picture: the match is to the frame.
(cd "$work/replay" && PATH="$build:$PATH" && eval "${replay/--frames $frames/--frames $((frames - 1))} --png short.png" >/dev/null)
[ "$(differing "$shot" "$work/replay/short.png")" != "0" ] || fail "the frame before the last shows the same picture"

xdotool key Escape
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after Escape"
wait "$app_pid" || fail "the program ended with status $?"
app_pid=
echo "PASS: a recording of $frames frames made in the window replays headless to the window's picture"
