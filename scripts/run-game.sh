#!/usr/bin/env bash
# Runs the game from build/run/: makes the assets when the asset build exists, starts the money
# platform's simulator when it is built (the shipped build key "11" selects protocol 3), runs the
# game, and stops everything it started when the game ends.
set -euo pipefail
build=${1:-build}
shift || true
bin="$(cd "$build/bin" && pwd)"
run="$(pwd)/$build/run"
mkdir -p "$run"

make --no-print-directory assets BUILD="$build" || { echo "run: asset build failed" >&2; exit 1; }

sim_pid=""
xvfb_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  rm -f "$run/platform-sim.ctl"
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

if [ -x "$bin/platform-sim" ]; then
  # The simulator reads control commands on its standard input: a fifo held open by this
  # script, so an operator can also type into it (echo "coin 100" > build/run/platform-sim.ctl).
  rm -f "$run/platform-sim.ctl"
  mkfifo "$run/platform-sim.ctl"
  exec 3<>"$run/platform-sim.ctl"
  "$bin/platform-sim" --protocol 3 --credit 500 <"$run/platform-sim.ctl" >"$run/platform-sim.log" 2>&1 &
  sim_pid=$!
  echo "run: platform simulator started (log: $run/platform-sim.log)"
fi

# No display (a cabinet under test, CI, a container): give the game a virtual one.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
  for n in $(seq 50 89); do
    [ -e "/tmp/.X${n}-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    sleep 0.5
    if kill -0 "$xvfb_pid" 2>/dev/null; then
      export DISPLAY=":$n"
      echo "run: no display; the game runs on virtual display $DISPLAY"
      break
    fi
    xvfb_pid=""
  done
fi

cd "$run"
"$bin/gravebeat" "$@"
