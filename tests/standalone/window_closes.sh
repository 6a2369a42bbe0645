#!/usr/bin/env bash
# The standalone program on an X desktop with a window manager (openbox), run
# under xvfb-run: closing its window from the window manager (as a taskbar
# does: _NET_CLOSE_WINDOW, which the manager turns into WM_DELETE_WINDOW)
# quits it like its close button, and so does SIGTERM; both save the
# processor's state into its settings file. The program starts before the
# window manager, as in a session that starts both at once.
#   window_closes.sh <standalone program>
set -euo pipefail
program=$1
home=$(mktemp -d)
trap 'kill $wm 2>/dev/null || true; rm -rf "$home"' EXIT
export HOME=$home
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME
settings="$home/.config/Quorlith Instruments One/Quorlith Instruments One.settings"
wm=

# Waits (bounded) until the program's window is managed; prints its id.
window_of() {
  local pid=$1 w=
  for _ in $(seq 1 300); do
    w=$(wmctrl -lp 2>/dev/null | awk -v p="$pid" '$3 == p { print $1; exit }')
    [ -n "$w" ] && { echo "$w"; return 0; }
    kill -0 "$pid" 2>/dev/null || { echo "the program ended early" >&2; return 1; }
    sleep 0.1
  done
  echo "no managed window for $pid" >&2
  return 1
}

# Waits (bounded) for the program to end; fails unless it ended with 0 and
# saved its state.
ends_saving() {
  local pid=$1 how=$2 status=0
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    echo "FAIL  $how: the program did not quit" >&2
    return 1
  fi
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || { echo "FAIL  $how: it ended with status $status" >&2; return 1; }
  grep -q 'filterState' "$settings" 2>/dev/null || { echo "FAIL  $how: no saved state" >&2; return 1; }
  echo "ok    $how: quit with status 0 and saved its state"
}

# Waits (bounded) until some client has made the atom WM_DELETE_WINDOW: on
# this bare server only the program does, so the window manager that starts
# next finds the program already past that point.
atom_exists() {
  python3 - "$1" <<'PY'
import ctypes, sys, time
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XInternAtom.restype = ctypes.c_ulong
display = x11.XOpenDisplay(None)
for _ in range(300):
    if x11.XInternAtom(display, sys.argv[1].encode(), 1):  # only if it exists
        sys.exit(0)
    time.sleep(0.1)
sys.exit(1)
PY
}

"$program" >/dev/null 2>&1 &
app=$!
atom_exists WM_DELETE_WINDOW || echo "note: no WM_DELETE_WINDOW before the window manager" >&2
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
window=$(window_of "$app")
wmctrl -i -c "$window"
ends_saving "$app" "closed by the window manager"

rm -f "$settings"
"$program" >/dev/null 2>&1 &
app=$!
window_of "$app" >/dev/null
kill -TERM "$app"
ends_saving "$app" "SIGTERM"
