#!/usr/bin/env bash
# The two programs' --help and --version, answered on stdout with status 0 and without a
# display; every option --help lists is documented in the program's manual page; and the
# desktop program refuses an argument it does not take, clearly and with status 2.
#   command_line_test.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
version_text=$(cat "$build/version.txt")  # "Brisklet M.N Build B", from the build
pages=$(cd "$(dirname "$0")/../../dist/man" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
run() {  # program, arguments...: status in $status, output in $work/out and $work/err
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work" \
     "$build/$@" >"$work/out" 2>"$work/err")
  status=$?
}

for program in brisklet brisklet-headless; do
  run "$program" --version
  [ "$status" -eq 0 ] || fail "$program --version: status $status"
  [ "$(cat "$work/out")" = "$version_text" ] && [ "$(wc -l < "$work/out")" -eq 1 ] ||
    fail "$program --version printed: $(cat "$work/out")"
  [ ! -s "$work/err" ] || fail "$program --version wrote on stderr: $(cat "$work/err")"

  for help in --help -h; do
    run "$program" "$help"
    [ "$status" -eq 0 ] || fail "$program $help: status $status"
    head -n1 "$work/out" | grep -q "^usage: $program " || fail "$program $help printed: $(head -n1 "$work/out")"
    [ ! -s "$work/err" ] || fail "$program $help wrote on stderr: $(cat "$work/err")"
  done
  options=$(grep -o -- '--[a-z][a-z-]*' "$work/out" | sort -u)
  [ -n "$options" ] || fail "$program --help lists no option"
  for option in $options; do
    grep -qF -- "${option//-/\\-}" "$pages/$program.1.in" || fail "$program $option is not in its manual page"
  done
done
[ ! -e "$work/debugout.txt" ] || fail "an answer made a machine"

# Arguments the desktop program does not take: an unknown option, a second cartridge (one
# is taken: the window test starts one). Said on stderr, status 2, no window.
reject() {  # expected line, arguments...
  local said=$1; shift
  (cd "$work" && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work/config" \
     timeout 20 "$build/brisklet" "$@" >"$work/out" 2>"$work/err")
  status=$?
  [ "$status" -eq 2 ] || fail "brisklet $*: status $status"
  grep -qxF "$said" "$work/err" || fail "brisklet $* said: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "brisklet $* wrote on stdout"
}
reject "brisklet: unknown argument --bogus" --bogus
reject "brisklet: unknown argument --bogus" game.gb --bogus
reject "brisklet: one cartridge at a time, not also second.gb" game.gb second.gb
reject "brisklet: one cartridge at a time, not also -x.gb" game.gb -- -x.gb
echo "PASS: --help and --version of both programs, options in the manual pages, unknown arguments"
