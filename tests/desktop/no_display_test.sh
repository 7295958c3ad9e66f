#!/usr/bin/env bash
# Without a display the program says so in one line on stderr and ends with status 1, both
# when no display is configured and when the configured one cannot be reached.
#   no_display_test.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check() {  # name, then the environment to run with
  local name=$1; shift
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work" "$@" \
     "$build/brisklet" >"$work/out" 2>"$work/err")
  local status=$?
  [ "$status" -eq 1 ] || { echo "FAIL ($name): status $status"; cat "$work/err"; exit 1; }
  [ "$(wc -l < "$work/err")" -eq 1 ] || { echo "FAIL ($name): not one line:"; cat "$work/err"; exit 1; }
  grep -q '^brisklet: ' "$work/err" || { echo "FAIL ($name): unexpected message:"; cat "$work/err"; exit 1; }
  [ ! -s "$work/out" ] || { echo "FAIL ($name): output on stdout"; exit 1; }
  echo "$name: $(cat "$work/err")"
}
check "no display configured"
check "display unreachable" DISPLAY=:9999
echo "PASS: one clear line without a display"
