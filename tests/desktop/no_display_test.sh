#!/usr/bin/env bash
# Without a display the program says so in one line on stderr and ends with status 1, both
# when no display is configured and when the configured one cannot be reached; a wrong
# argument is a usage error (status 2) all the same.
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

# A wrong argument is a usage error with or without a display: the arguments come first.
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work" \
   "$build/brisklet" --bogus >"$work/out" 2>"$work/err")
status=$?
[ "$status" -eq 2 ] || { echo "FAIL (--bogus): status $status"; cat "$work/err"; exit 1; }
head -n1 "$work/err" | grep -qxF "brisklet: unknown argument --bogus" || { echo "FAIL (--bogus):"; cat "$work/err"; exit 1; }
grep -q '^usage: brisklet ' "$work/err" || { echo "FAIL (--bogus): no usage"; cat "$work/err"; exit 1; }
echo "--bogus without a display: $(head -n1 "$work/err")"
echo "PASS: one clear line without a display, the usage for a wrong argument"
