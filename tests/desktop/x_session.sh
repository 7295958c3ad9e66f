# Sourced by the scripts that run the desktop program under an X server of their own (the
# real-window tests, the installed-tree check, the processor-share benchmark). They keep
# their scratch folder in $work and the pids in app_pid and xvfb_pid.

# Starts Xvfb with a screen of $1 (WIDTHxHEIGHT) on a free display, which it writes to
# $2/display; leaves its pid in xvfb_pid and exports DISPLAY.
start_x_server() {
  exec 3> "$2/display"
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$2/display" ] && break; sleep 0.1; done
  exec 3>&-
  export DISPLAY=":$(head -n1 "$2/display")"
}

# For the EXIT trap: the program and the X server ended, the scratch folder removed.
end_x_session() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}

# Runs "$@" every 0.1 s until it succeeds, for at most 10 s; false when it never did. What a
# test waits for (a window's size, a picture, the focus) it waits for with this, not with a
# fixed sleep, which is too short on a loaded machine and too long on an idle one.
wait_until() {
  for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
  return 1
}

# Whether window $1 has the keyboard focus.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# With no window manager and a loaded machine, nothing says when a dialog is up and has the
# keyboard: a fixed sleep may type a path into the main window instead. These wait for it.

# Waits until a window titled $1 is shown and has the keyboard focus; its id is left in
# dialog_id (not printed: a failure here must end the test, not a subshell).
await_dialog() {
  local id
  id=$(timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n1) || fail "no \"$1\" dialog"
  for _ in $(seq 100); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ] && { dialog_id=$id; return 0; }
    xdotool windowfocus "$id" 2>/dev/null || true
    sleep 0.1
  done
  # The focus may sit on a window of the dialog's own that xdotool does not report as
  # the dialog: go on, and let what the keys do tell.
  echo "note: the \"$1\" dialog is shown but xdotool reports the focus on $(xdotool getwindowfocus 2>/dev/null)"
  dialog_id=$id
}

# Waits until no window titled $1 is shown.
await_dialog_closed() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "the \"$1\" dialog did not close"
}

# Opens menu $2 of window $1 (the pid $app_pid) with its Alt mnemonic, once the window has
# the focus, and picks the item with mnemonic $3 once the menu is up: a menu is a window of
# the program's own, shown beside the main window.
pick_menu_item() {
  local window=$1 menu=$2 item=$3
  xdotool windowfocus --sync "$window"
  for _ in $(seq 50); do [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && break; sleep 0.1; done
  # Sent to the window first; should that be lost, typed through the focus.
  local shown=no way
  for way in "--window $window" ""; do
    # shellcheck disable=SC2086
    xdotool key $way "alt+$menu"
    for _ in $(seq 30); do
      [ "$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | wc -l)" -gt 1 ] && { shown=yes; break 2; }
      sleep 0.1
    done
  done
  [ "$shown" = yes ] || fail "alt+$menu did not open a menu"
  sleep 0.2
  xdotool key "$item"
}

# For a failure's report: the titled windows shown and the one with the keyboard focus.
describe_windows() {
  [ -n "${DISPLAY:-}" ] || return 0
  echo "--- windows shown (focus: $(xdotool getwindowfocus getwindowname 2>/dev/null || echo none))"
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    echo "$id $(xdotool getwindowname "$id" 2>/dev/null)"
  done
}
