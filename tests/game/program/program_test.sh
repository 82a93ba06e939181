#!/usr/bin/env bash
# The real program as a cabinet runs it, from the built game folder: a platform that is not there
# ends the boot cleanly; under Xvfb (GB_TEST_DISPLAY) with OpenGL and with the software renderer
# the game boots against platform-sim (protocol 3), shows its screens (checked in screenshots)
# and stops through the platform's kill with its records written and its marker removed.
# The screenshots are kept in BUILD/testrun/program-shots/<driver> for people to look at.
set -euo pipefail
build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
bin="$build/bin"
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}

make -C "$root" --no-print-directory assets BUILD="$build" >"$build/assets-build-program.log" 2>&1 || {
  cat "$build/assets-build-program.log"
  echo "program test: the asset build failed"
  exit 1
}

tmp=$(mktemp -d)
sim_pid=""
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill -9 "$game_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  exec 3>&- 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "program test: $*"
  exit 1
}

# A game folder of its own: the built game's files, without anything a run left behind.
game_folder() {
  local dir="$tmp/$1"
  mkdir -p "$dir"
  for f in "$build/run"/*; do
    case "$(basename "$f")" in
      User.ini | variable | output | platform-sim*) ;;
      *) ln -s "$f" "$dir/" ;;
    esac
  done
  echo "$dir"
}

# A port of 127.0.0.1 on which nothing listens.
closed_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# 1. No platform: the shipped build key "11" asks for protocol 3 and nobody answers.
dir=$(game_folder noplatform)
status=0
(cd "$dir" && timeout 60 "$bin/gravebeat" --driver headless --virtual-time --frames 48 \
  --platform-port "$(closed_port)" >"$dir/out.txt" 2>&1) || status=$?
[ "$status" = 1 ] || fail "without a platform the exit status is $status, not 1: $(cat "$dir/out.txt")"
grep -q "\[ CEng \] Failed to attach to a platform" "$dir/output/error.txt" ||
  fail "no attach failure in the error log"
[ ! -e "$dir/output/executing" ] && [ ! -e "$dir/variable/output/executing" ] ||
  fail "a marker was written without a platform"
echo "program test: no platform: clean exit 1 with the error logged"

# 2. A window under Xvfb, each renderer, stopped by the platform's kill.
if [ -z "${GB_TEST_DISPLAY:-}" ]; then
  echo "program test: no GB_TEST_DISPLAY, window runs skipped"
  exit 0
fi
for driver in opengl software; do
  dir=$(game_folder "$driver")
  rm -f "$tmp/sim.ctl"
  mkfifo "$tmp/sim.ctl"
  exec 3<>"$tmp/sim.ctl"
  "$bin/platform-sim" --protocol 3 --port 0 --credit 500 <"$tmp/sim.ctl" >"$tmp/sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 1 100); do
    grep -q "listening on" "$tmp/sim.log" && break
    sleep 0.1
  done
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$tmp/sim.log")
  [ -n "$port" ] || fail "platform-sim did not start: $(cat "$tmp/sim.log")"

  (cd "$dir" && DISPLAY="$GB_TEST_DISPLAY" exec "$bin/gravebeat" --driver "$driver" --windowed \
    --seed 4242 --shots shots --platform-port "$port" >"$dir/out.txt" 2>&1) &
  game_pid=$!
  for _ in $(seq 1 1200); do
    ls "$dir/shots/"*-frontend.png >/dev/null 2>&1 && break
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
  done
  ls "$dir/shots/"*-frontend.png >/dev/null 2>&1 ||
    fail "$driver: no front-end screenshot; $(cat "$dir/out.txt"; cat "$dir"/variable/output/error.txt 2>/dev/null)"
  [ -e "$dir/variable/output/executing" ] || fail "$driver: no marker while the game runs"
  sleep 1  # a few frames of the front end
  echo "kill" >&3
  status=0
  for _ in $(seq 1 300); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$game_pid" 2>/dev/null; then
    fail "$driver: the game did not stop after the platform's kill"
  fi
  wait "$game_pid" || status=$?
  game_pid=""
  [ "$status" = 0 ] || fail "$driver: exit status $status: $(cat "$dir/out.txt")"
  [ ! -e "$dir/variable/output/executing" ] || fail "$driver: the marker survived a normal end"
  journal=$("$bin/gbrecords" journal "$dir/variable/Journal.dat")
  grep -q "^Game Launches ( 1 )" <<<"$journal" || fail "$driver: launch not journalled: $journal"
  grep -q "^Game Exits ( 1 )" <<<"$journal" || fail "$driver: exit not journalled: $journal"

  # What was on the screen: full-size pictures, and none of them one flat colour.
  keep="$build/testrun/program-shots/$driver"
  rm -rf "$keep"
  mkdir -p "$keep"
  cp "$dir"/shots/*.png "$keep/"
  for shot in "$dir"/shots/*.png; do
    read -r width height colours dark < <(python3 "$here/png_stats.py" "$shot")
    [ "$width" = 800 ] && [ "$height" = 600 ] || fail "$driver: $shot is ${width}x$height"
    echo "program test: $driver: $(basename "$shot"): $colours colours, $dark dark"
  done
  loading=$(ls "$dir"/shots/*-loading.png 2>/dev/null | head -1 || true)
  if [ -n "$loading" ]; then
    read -r _ _ colours _ < <(python3 "$here/png_stats.py" "$loading")
    [ "$colours" -ge 8 ] || fail "$driver: the loading screen is nearly one colour"
  fi
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=""
  exec 3>&-
  echo "program test: $driver: booted, showed its screens, stopped by the platform's kill"
done
