#!/usr/bin/env bash
# The front end in a real window under Xvfb (GB_TEST_DISPLAY), clicked with xdotool as a player
# would: the rules screen and back, the high-score table and back, then a coin at the cabinet
# (platform-sim, protocol 3) and Play. The screenshots of the options screen, the rules screen
# and the table must show large areas of their pictures' colours; the game must be bought with
# the coin's money. The screenshots are kept in BUILD/testrun/frontend-window-shots.
set -euo pipefail
build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
bin="$build/bin"
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}

if [ -z "${GB_TEST_DISPLAY:-}" ]; then
  echo "frontend window test: no GB_TEST_DISPLAY, skipped"
  exit 0
fi
make -C "$root" --no-print-directory assets BUILD="$build" >"$build/assets-build-frontend.log" 2>&1 || {
  cat "$build/assets-build-frontend.log"
  echo "frontend window test: the asset build failed"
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
  echo "frontend window test: $*"
  [ -f "$tmp/game/out.txt" ] && tail -30 "$tmp/game/out.txt"
  [ -f "$tmp/game/variable/output/error.txt" ] && tail -5 "$tmp/game/variable/output/error.txt"
  exit 1
}

# The game's folder: the built files, without anything an earlier run left behind.
dir="$tmp/game"
mkdir -p "$dir"
for f in "$build/run"/*; do
  case "$(basename "$f")" in
    User.ini | variable | output | platform-sim*) ;;
    *) ln -s "$f" "$dir/" ;;
  esac
done

# The cabinet: platform-sim with no money, driven through a fifo on descriptor 3.
mkfifo "$tmp/sim.ctl"
exec 3<>"$tmp/sim.ctl"
"$bin/platform-sim" --protocol 3 --port 0 <"$tmp/sim.ctl" >"$tmp/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do
  grep -q "listening on" "$tmp/sim.log" && break
  sleep 0.1
done
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$tmp/sim.log")
[ -n "$port" ] || fail "platform-sim did not start: $(cat "$tmp/sim.log")"

export DISPLAY="$GB_TEST_DISPLAY"
(cd "$dir" && ASAN_OPTIONS=detect_leaks=0 exec "$bin/gravebeat" --driver software --windowed \
  --seed 4242 --shots shots --platform-port "$port" >"$dir/out.txt" 2>&1) &
game_pid=$!

# Waits until the COUNT-th screenshot of SCREEN exists (the screen has drawn its first frame).
wait_shot() {
  local screen=$1 count=${2:-1}
  for _ in $(seq 1 1800); do
    [ "$(ls "$dir/shots/"*-"$screen".png 2>/dev/null | wc -l)" -ge "$count" ] && return 0
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended waiting for $screen"
    sleep 0.1
  done
  fail "no $screen screen ($count)"
}
shot() { ls "$dir/shots/"*-"$1".png | sed -n "${2:-1}p"; }

wait_shot frontend
# The game's window, by its title (the newest, should another test's window be up).
wid=$(xdotool search --sync --onlyvisible --name "^Gravebeat" 2>/dev/null | tail -1 || true)
[ -n "$wid" ] || fail "no window"
# Real pointer events (XTEST) at the window's pixel: move there, then press and release.
click() {
  sleep 0.5
  xdotool mousemove --window "$wid" "$1" "$2"
  sleep 0.3
  xdotool mousedown 1
  sleep 0.2
  xdotool mouseup 1
}
# Button centres of the options screen, the rules screen and the table (design = window pixels).
click 388 531 && wait_shot rules
click 399 561 && wait_shot frontend 2
click 633 418 && wait_shot highscores
sleep 2.5  # the rows slide up
click 399 563 && wait_shot frontend 3
echo "coin 50" >&3
sleep 2  # one money poll
click 670 536 && wait_shot play
echo "state" >&3
sleep 0.5
grep -q "state credit=0 bank=0" "$tmp/sim.log" || fail "the game was not bought with the coin: $(tail -3 "$tmp/sim.log")"
# The game is bought and play has begun: this test is done with it.
kill "$game_pid" 2>/dev/null || true
wait "$game_pid" 2>/dev/null || true
game_pid=""

keep="$build/testrun/frontend-window-shots"
rm -rf "$keep"
mkdir -p "$keep"
cp "$dir"/shots/*.png "$keep/"
python3 "$here/frontend_colours.py" \
  options="$(shot frontend 1)" rules="$(shot rules)" table="$(shot highscores)" ||
  fail "a screen does not show its pictures (shots in $keep)"
echo "frontend window test: rules and back, table and back, a coin and Play: all clicked in the window"
