#!/usr/bin/env bash
# The desktop program started with a cartridge on its command line (brisklet CART, on the
# offscreen platform), then ended by SIGTERM, SIGINT, SIGHUP, or SIGTERM twice at once: each
# time it ends with status 0 as Exit would, the cartridge stopped and its battery file
# stored (the count in its first byte goes up by one for every run), the log complete.
#   signals_test.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
app_pid=
trap '[ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  [ -f "$work/run/debugout.txt" ] && { echo "--- debugout.txt"; cat "$work/run/debugout.txt"; echo; }
  [ -s "$work/err" ] && { echo "--- stderr"; head -c 4000 "$work/err"; }
  exit 1
}
mkdir -p "$work/run" "$work/config"
"$build/tests/brisklet-test-frame-counter" "$work/run/counter.gb" || fail "no test cartridge"
cart="$work/run/counter.gb"
save="$work/run/counter.sav"

runs=0
for signals in TERM INT HUP "TERM TERM"; do
  name="SIG${signals// /, SIG}"
  rm -f "$work/run/debugout.txt"  # the last run's says it ran
  (cd "$work/run" && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work/config" \
     exec "$build/brisklet" "$cart" >"$work/out" 2>"$work/err") &
  app_pid=$!
  # Running: the log says so once the image is loaded and reset.
  for _ in $(seq 400); do grep -q "RUNNING ROM CODE" "$work/run/debugout.txt" 2>/dev/null && break; sleep 0.05; done
  grep -q "RUNNING ROM CODE" "$work/run/debugout.txt" 2>/dev/null || fail "brisklet CART did not run the cartridge"
  sleep 0.5
  for signal in $signals; do kill -"$signal" "$app_pid"; done
  status=0
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "$name: the program did not end"
  wait "$app_pid" || status=$?
  app_pid=
  [ "$status" -eq 0 ] || fail "$name: status $status"
  runs=$((runs + 1))
  [ -f "$save" ] || fail "$name: no battery file"
  count=$(od -An -tu1 -N1 "$save" | tr -d ' ')
  [ "$count" -eq "$runs" ] || fail "$name: battery file counts $count runs, want $runs"
  tail -c 300 "$work/run/debugout.txt" | grep -q "Opening$save\$" || fail "$name: no orderly stop in the log"
  grep -q "^brisklet: .*: ending$" "$work/err" || fail "$name: no word of the ending on stderr"
  echo "$name: ended, battery file stored ($count runs)"
done
echo "PASS: brisklet CART runs it; SIGTERM, SIGINT, SIGHUP (and twice) end it as Exit does"
