#!/usr/bin/env bash
# The front end in a real window under Xvfb (GB_TEST_DISPLAY), clicked with xdotool as a player
# would: the rules screen and back, the high-score table and back, then a coin at the cabinet
# (platform-sim, protocol 3) and Play. The screenshots of the options screen, the rules screen
# and the table must show large areas of their pictures' colours; the game must be bought with
# the coin's money. The screenshots are kept in BUILD/testrun/frontend-window-shots.
# Then, on the local platform of a desk without a cabinet, xdotool's plain clicks (the press and
# the release in one go, as a quick mouse click gives them) add a price, buy a game and stop the
# first number with the lever.
set -euo pipefail
source "$(dirname "$0")/../../support/program_script.sh"
script_begin "frontend window test" "$1"
here="$(cd "$(dirname "$0")" && pwd)"
need_display "the window run" || exit 0
build_assets frontend
on_fail() {
  [ -n "${dir:-}" ] || return 0
  [ -f "$dir/out.txt" ] && tail -30 "$dir/out.txt"
  [ -f "$dir/variable/output/error.txt" ] && tail -5 "$dir/variable/output/error.txt"
}

dir=$(game_folder game)
# The cabinet: platform-sim with no money.
start_simulator
ASAN_OPTIONS=detect_leaks=0 start_game "$dir" --driver software --windowed --seed 4242 --shots shots \
  --platform-port "$port"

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

# The game's window, by its title (the newest, should another test's window be up).
find_window() {
  wid=$(xdotool search --sync --onlyvisible --name "^Gravebeat" 2>/dev/null | tail -1 || true)
  [ -n "$wid" ] || fail "no window"
}
wait_shot frontend
find_window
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
stop_game

keep="$build/testrun/frontend-window-shots"
rm -rf "$keep"
mkdir -p "$keep"
cp "$dir"/shots/*.png "$keep/"
python3 "$here/frontend_colours.py" \
  options="$(shot frontend 1)" rules="$(shot rules)" table="$(shot highscores)" ||
  fail "a screen does not show its pictures (shots in $keep)"

# A desk without a cabinet: the local platform, and the plainest clicks there are.
dir=$(game_folder local)
ASAN_OPTIONS=detect_leaks=0 start_game "$dir" --driver software --windowed --seed 4242 --shots shots \
  --platform-protocol 0
wait_shot frontend
find_window
quick_click() {
  sleep 0.5
  xdotool mousemove --window "$wid" "$1" "$2" click 1
}
quick_click 720 42 # the credit amount: one pretend coin of the price
sleep 0.5
quick_click 670 536 && wait_shot play
wait_shot play-numberstop
sleep 1
quick_click 720 545 # the lever stops the number, and the board moves on
for _ in $(seq 1 100); do
  ls "$dir/shots/" | grep -q -E -- "-play-(landing|question|skillstop|bonus)" && break
  sleep 0.1
done
ls "$dir/shots/" | grep -q -E -- "-play-(landing|question|skillstop|bonus)" ||
  fail "the lever's click did not stop the number: $(ls "$dir/shots" | tr '\n' ' ')"
stop_game
echo "frontend window test: rules and back, table and back, a coin and Play, and on a desk a game bought and begun with quick clicks"
