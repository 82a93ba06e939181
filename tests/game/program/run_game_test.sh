#!/usr/bin/env bash
# `make run`'s script with a display, as on a desk: it says how to stop and how to add coins,
# starts the game again when the game returns to it (here the front end's idle time-out, in
# virtual time so that it comes in seconds) with the same simulator and records, and stops once
# the window is closed as a window manager's close button does it (WM_DELETE_WINDOW), leaving
# nothing running.
set -euo pipefail
source "$(dirname "$0")/../../support/program_script.sh"
script_begin "run game test" "$1"
need_display "the desk run" || exit 0
for tool in xdotool setsid pgrep; do
  command -v "$tool" >/dev/null || fail "no $tool"
done
# What a run of this script left in the built game folder would be taken for this run's.
rm -rf "$build/run/variable" "$build/run/output"

log="$tmp/run.log"
# The GL driver's allocations are reported unsymbolised once it is unloaded: not ours.
ASAN_OPTIONS=detect_leaks=0 setsid bash "$root/scripts/run-game.sh" "$build" --driver opengl \
  --virtual-time >"$log" 2>&1 &
run_pid=$!
on_fail() {
  echo "--- the script's output:"
  cat "$log"
  kill -TERM -- "-$run_pid" 2>/dev/null || true
  tail -5 "$build/run/variable/output/error.txt" 2>/dev/null || true
}

# wait_for TEXT SECONDS: until the script's output has TEXT.
wait_for() {
  for _ in $(seq 1 $(($2 * 10))); do
    grep -qF -- "$1" "$log" && return 0
    kill -0 "$run_pid" 2>/dev/null || fail "the script ended waiting for '$1'"
    sleep 0.1
  done
  fail "no '$1' after $2 s"
}

wait_for "to stop: close its window, or press Ctrl-C" 120
grep -qF "to add coins: echo coin 100 > $build/run/platform-sim.ctl" "$log" || fail "no word on coins"
grep -qF "records: $build/run/variable/" "$log" || fail "no word on the records"
grep -qF "error log: $build/run/variable/output/error.txt" "$log" || fail "no word on the error log"
wait_for "the game returned to the shell; starting it again" 240

# The second game's window: it must be there before it can be closed.
wid=""
for _ in $(seq 1 300); do
  wid=$(xdotool search --onlyvisible --name "^Gravebeat" 2>/dev/null | tail -1 || true)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || fail "the game did not come back"
python3 - "$wid" <<'PY' || fail "could not ask the window to close"
# What a window manager sends for its close button.
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]

class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                         ctypes.POINTER(Event)]
display = x.XOpenDisplay(None)
if not display:
    sys.exit("no display")
window = int(sys.argv[1])
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
if not x.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
    sys.exit("XSendEvent failed")
x.XFlush(display)
x.XCloseDisplay(display)
PY

status=0
for _ in $(seq 1 600); do
  kill -0 "$run_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$run_pid" 2>/dev/null && fail "the script did not stop after the window was closed"
wait "$run_pid" || status=$?
[ "$status" = 0 ] || fail "the script ended with status $status"
grep -qF "the window was closed; stopping" "$log" || fail "the script did not say why it stopped"
left=$(pgrep -s "$run_pid" || true)
[ -z "$left" ] || fail "still running: $(ps -o pid,args -p "$(tr '\n' ',' <<<"$left" | sed 's/,$//')")"
[ "$(grep -c "platform simulator started" "$log")" = 1 ] || fail "the simulator was started again"
[ ! -e "$build/run/platform-sim.ctl" ] || fail "the simulator's control fifo was left"
journal=$("$bin/gbrecords" journal "$build/run/variable/Journal.dat")
grep -q "^Game Launches ( 2 )" <<<"$journal" || fail "not two launches in one journal: $journal"
echo "run game test: the game came back after its idle time-out, and the closed window stopped everything"
