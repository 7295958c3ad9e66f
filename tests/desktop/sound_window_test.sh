#!/usr/bin/env bash
# The window's sound for real, under Xvfb: the demo cartridge on SDL's disk audio driver
# (which writes what the device is given to a file), Right held until the sprite reaches
# the edge, where the demo plays its tone: the tone is in the device's file, and silence
# before it. Then the program with no sound device at all (a driver SDL does not have): the
# game runs all the same, and standard error says so in one line.
#   sound_window_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
version_text=$(cat "$build/version.txt")
counter_maker="$build/tests/brisklet-test-frame-counter"
for tool in Xvfb xdotool /usr/bin/import /usr/bin/convert od "$counter_maker"; do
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

mkdir -p "$work/config/Corvale" "$work/demo" "$work/counter"
cp "$build/demo/brisklet-demo.gb" "$work/demo/"
"$counter_maker" "$work/counter/counter.gb"
start_x_server 1024x768 "$work"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work"

# The loudest sample of a 16-bit file of the host's byte order, from byte $2 on.
loudest() {
  od -An -v -t d2 -j "${2:-0}" "$1" | awk '{ for (i = 1; i <= NF; ++i) { v = $i < 0 ? -$i : $i; if (v > m) m = v } }
                                           END { print m + 0 }'
}
# Ends the program with Escape and waits for it.
end_program() {
  xdotool key Escape
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after Escape"
  wait "$app_pid" || fail "the program ended with status $?"
  app_pid=
}

# ---- The demo's tone on the disk driver ----
device="$work/device.raw"
(cd "$work/demo" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$device" exec "$build/brisklet" brisklet-demo.gb) \
  >"$work/brisklet.log" 2>&1 &
app_pid=$!
window=$(timeout 20 xdotool search --sync --name "^$version_text\$" | head -n1) || fail "no main window"
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
xdotool windowfocus --sync "$window"
device_written() { [ -s "$device" ] && [ "$(stat -c %s "$device")" -gt 48000 ]; }
wait_until device_written || fail "nothing reaches the device file"
quiet=$(loudest "$device")
[ "$quiet" -lt 100 ] || fail "the device was given sound before the sprite moved (loudest sample $quiet)"
before=$(stat -c %s "$device")
# From its place in the middle the sprite needs 68 frames (1.1 s) to the right edge.
xdotool keydown Right
sleep 2
xdotool keyup Right
sleep 0.5  # the tone, 94 ms, on its way to the device
tone=$(loudest "$device" "$before")
echo "the device's loudest sample before the edge: $quiet; after: $tone"
[ "$tone" -gt 2000 ] || fail "the demo's tone did not reach the device (loudest sample $tone)"
end_program
grep -q "sound is off" "$work/brisklet.log" && fail "sound said to be off with the disk driver"

# ---- No sound device ----
(cd "$work/counter" && SDL_AUDIODRIVER=no-such-driver exec "$build/brisklet" counter.gb) >"$work/brisklet.log" 2>&1 &
app_pid=$!
window=$(timeout 20 xdotool search --sync --name "^$version_text\$" | head -n1) || fail "no main window without a device"
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
xdotool windowfocus --sync "$window"
# The counter's picture changes as its frames go by: the game runs.
shot() { import -window root -crop "${WIDTH}x$((HEIGHT / 4))+${X}+${Y}" +repage "$1"; }
shot "$work/a.png"
changed() { shot "$work/b.png"; [ "$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)" != "0" ]; }
wait_until changed || fail "the game does not run without a sound device"
end_program
said=$(grep -c "^brisklet: sound is off: " "$work/brisklet.log" || true)
[ "$said" -eq 1 ] || fail "without a device, $said lines about the sound instead of one"
echo "PASS: the demo's tone reached the disk driver's file; without a device the game ran and one line said so"
