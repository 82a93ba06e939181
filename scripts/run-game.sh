#!/usr/bin/env bash
# Runs the game from build/run/: makes the assets, starts the money platform's simulator (the
# shipped build key "11" selects protocol 3), and runs the game in a window on the user's display.
# Like a cabinet's shell it starts the game again whenever the game returns to it (the Menu
# button, or the front end's idle time-out), with the same simulator, credit and records, until
# the window is closed (the game then exits with status 3) or Ctrl-C is pressed.
# Without a display it starts a virtual one, lets the automatic player play one game with a
# screenshot of every screen it shows, and says where the pictures are. Everything started here
# is stopped at the end. Extra arguments go to the game.
set -euo pipefail
build=${1:-build}
shift || true
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(cd "$build/bin" && pwd)"
mkdir -p "$build/run"
run="$(cd "$build/run" && pwd)"

make -C "$root" --no-print-directory assets BUILD="$(cd "$build" && pwd)" ||
  { echo "run: asset build failed" >&2; exit 1; }

sim_pid=""
xvfb_pid=""
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null && wait "$game_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
  exec 3>&- 2>/dev/null || true
  rm -f "$run/platform-sim.ctl"
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
# Ctrl-C or a TERM ends the script; the game (in the background with a display, where Ctrl-C
# does not reach it) is then stopped by the clean-up.
trap 'exit 130' INT TERM

game_args=()

# The simulator reads control commands on its standard input: a fifo held open by this script,
# so an operator can also type into it (echo "coin 100" > build/run/platform-sim.ctl). It takes
# the cabinet's port when that is free, else any free port, which the game is then told.
start_simulator() {
  local port=$1
  : >"$run/platform-sim.log"
  "$bin/platform-sim" --protocol 3 --credit 500 --port "$port" <"$run/platform-sim.ctl" \
    >"$run/platform-sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 1 50); do
    grep -q "listening on" "$run/platform-sim.log" && return 0
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$sim_pid" 2>/dev/null || true
  sim_pid=""
  return 1
}

if [ -x "$bin/platform-sim" ]; then
  rm -f "$run/platform-sim.ctl"
  mkfifo "$run/platform-sim.ctl"
  exec 3<>"$run/platform-sim.ctl"
  if ! start_simulator 6667; then
    start_simulator 0 || { echo "run: the platform simulator did not start" >&2; exit 1; }
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$run/platform-sim.log")
    game_args+=(--platform-port "$port")
  fi
  echo "run: platform simulator started (log: $run/platform-sim.log)"
fi

# No sound card (a container, CI): OpenAL Soft plays into its silent driver.
if [ ! -e /dev/snd ] && [ -z "${PULSE_SERVER:-}" ] && [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
fi

shell=""
if [ -n "${DISPLAY:-}" ]; then
  game_args+=(--windowed)
  shell=yes
else
  # No display (a cabinet under test, CI, a container): give the game a virtual one and keep
  # pictures of what it showed.
  command -v Xvfb >/dev/null 2>&1 || { echo "run: no display and no Xvfb" >&2; exit 1; }
  for n in $(seq 50 89); do
    [ -e "/tmp/.X${n}-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    if kill -0 "$xvfb_pid" 2>/dev/null; then
      export DISPLAY=":$n"
      echo "run: no display; the automatic player plays one game on virtual display $DISPLAY"
      break
    fi
    xvfb_pid=""
  done
  [ -n "$xvfb_pid" ] || { echo "run: could not start a virtual display" >&2; exit 1; }
  shots="$run/output/shots"
  rm -rf "$shots"
  # The automatic player buys one game with the simulator's credit and plays it through; the
  # frame limit (an hour of game time) only guards against a game that never ends.
  game_args+=(--virtual-time --autoplay --games 1 --frames 86400 --shots "$shots")
fi

cd "$run"
if [ -z "$shell" ]; then
  status=0
  "$bin/gravebeat" "${game_args[@]}" "$@" || status=$?
  if [ -n "${shots:-}" ]; then
    echo "run: $(ls "$shots" 2>/dev/null | wc -l) screenshots of what the game showed are in $shots"
  fi
  exit "$status"
fi

# The game's exit status when its window was closed.
window_closed=3
data="$run/variable"
cat <<EOF
run: the game runs in a window on $DISPLAY and starts again whenever it returns here (the Menu
run: button, or half a minute with nobody at the front end).
run:   to stop: close its window, or press Ctrl-C here
run:   to add coins: echo coin 100 > $build/run/platform-sim.ctl   (100 pence)
run:   records: $data/ (read them with $bin/gbrecords)
run:   error log: $data/output/error.txt
EOF
while :; do
  status=0
  # In the background: the script's wait gives way to a signal at once.
  "$bin/gravebeat" "${game_args[@]}" "$@" &
  game_pid=$!
  wait "$game_pid" || status=$?
  game_pid=""
  case "$status" in
    0)
      echo "run: the game returned to the shell; starting it again"
      sleep 1 # a game that returns at once must not spin
      ;;
    "$window_closed")
      echo "run: the window was closed; stopping"
      exit 0
      ;;
    *)
      echo "run: the game ended with status $status (error log: $data/output/error.txt)" >&2
      exit "$status"
      ;;
  esac
done
