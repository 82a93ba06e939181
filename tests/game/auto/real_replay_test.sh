#!/usr/bin/env bash
# Games played in real time, in a real window with real X input, replay exactly from the records
# the game keeps, and the window's end is orderly.
#
#  1. The kept records of whole real-time games (tests/fixtures/replays: a question, a bonus
#     game and the prize round among them) replay to "replay matches"; no display needed.
#  2. A fresh run as an engineer would start it (a window, no automatic player) is played with
#     plain xdotool clicks, some held 150 ms, while the game is stopped now and then for a
#     moment (SIGSTOP) and a busy loop competes for the processor, so that frames come late and
#     irregularly; the window is then destroyed from outside (xdotool windowclose). The run
#     must end in order (status 0, "Game Exits" counted, no marker left) and its record must
#     replay to "replay matches".
#  3. The X server goes away under a running game: it stops with status 1, having saved its
#     journal, and leaves the marker for the next run to count.
#
# With --long (make replay-soak) it also plays whole games in real time with the automatic
# player's XTEST clicks and with the xdotool player, each left to its end, replays every record
# they kept and, with --remake, copies the records of the games that reached the prize round
# into tests/fixtures/replays (after a change to the game's course the fixtures must be remade).
set -euo pipefail
source "$(dirname "$0")/../../support/program_script.sh"
script_begin "real replay test" "$1"
shift
long=""
remake=""
for arg in "$@"; do
  case "$arg" in
    --long) long=1 ;;
    --remake) long=1 remake=1 ;;
    *) fail "unknown option $arg" ;;
  esac
done
# The OpenGL libraries keep allocations until exit; the leak check of game code runs headless.
export ASAN_OPTIONS=${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0
fixtures="$root/tests/fixtures/replays"
started=$(date +%s)
build_assets real-replay

keep="$build/testrun/real-replay"
rm -rf "$keep"
on_fail() {
  mkdir -p "$keep"
  cp -r "$tmp"/*.gbr "$tmp"/*.log "$keep/" 2>/dev/null || true
  for d in "$tmp"/*/variable; do
    [ -d "$d" ] && cp -r "$d" "$keep/$(basename "$(dirname "$d")")-variable" 2>/dev/null
  done
  echo "real replay test: records and logs kept in $keep"
}

# replay RECORD NAME: the record must replay to "replay matches".
replay() {
  local dir out
  dir=$(game_folder "replay-$2")
  out=$(cd "$dir" && "$bin/gravebeat" --replay "$1" 2>&1) || true
  [ "$(tail -1 <<<"$out")" = "replay matches" ] || fail "$2: $(tail -3 <<<"$out")"
}

journal_total() {  # journal_total DATAFOLDER CATEGORY
  "$bin/gbrecords" journal "$1/Journal.dat" --csv | sed -n "s/^$2,[[:space:]]*\(-\?[0-9]*\).*/\1/p"
}

# 1. The kept records.
count=0
for record in "$fixtures"/*.gbr; do
  [ -e "$record" ] || continue
  replay "$record" "fixture-$(basename "$record" .gbr)"
  count=$((count + 1))
done
[ "$count" -gt 0 ] || fail "no kept records in $fixtures"
echo "real replay test: $count kept records of real-time games replay"

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "real replay test: real-window runs skipped, no $tool"; exit 0; }
done
# An X server of this test's own: its pointer moves for real, and one part stops it.
need_display "the real-window runs" own || exit 0

# Frames made irregular: the game stopped for a moment now and then while it runs.
jolt() {  # jolt PID
  while kill -0 "$1" 2>/dev/null; do
    sleep "0.$((RANDOM % 9 + 2))"
    kill -STOP "$1" 2>/dev/null || break
    sleep "0.$((RANDOM % 3))$((RANDOM % 10))"
    kill -CONT "$1" 2>/dev/null || break
  done
}

window_of() {  # window_of PID: the game's window, once it is there
  local w=""
  for _ in $(seq 1 300); do
    w=$(xdotool search --name Gravebeat 2>/dev/null | head -1 || true)
    [ -n "$w" ] && break
    kill -0 "$1" 2>/dev/null || break
    sleep 0.2
  done
  echo "$w"
}

seen() {  # seen SHOTS PATTERN: a screenshot name matches
  ls "$1" 2>/dev/null | grep -q -E -- "$2"
}

wait_for_shot() {  # wait_for_shot SHOTS PATTERN SECONDS PID
  local until=$(($(date +%s) + $3))
  while ! seen "$1" "$2"; do
    [ "$(date +%s)" -lt "$until" ] && kill -0 "$4" 2>/dev/null || return 1
    sleep 0.3
  done
}

# A player's click at a point of the game's 800x600 picture: held 150 ms, or a plain click.
click() {  # click WINDOW X Y held|plain
  xdotool mousemove --window "$1" "$2" "$3" 2>/dev/null || return 0
  if [ "$4" = held ]; then
    xdotool mousedown 1 sleep 0.15 mouseup 1 2>/dev/null || true
  else
    xdotool click 1 2>/dev/null || true
  fi
}

# Play pressed until the game starts: a click that comes and goes while the game is stopped
# falls into one frame, and the front end may be busy with its own show.
buy() {  # buy WINDOW PID SHOTS
  local try
  for try in 1 2 3 4 5 6; do
    xdotool mousemove --window "$1" 670 536 mousedown 1 sleep 0.4 mouseup 1 2>/dev/null || true
    wait_for_shot "$3" "-play" 8 "$2" && return 0
  done
  return 1
}

# Clicks where a player would: the board and the question slab, the answers, the buttons.
play_clicks() {  # play_clicks WINDOW PID SECONDS [SHOTS]
  local until=$(($(date +%s) + $3)) n=0
  while [ "$(date +%s)" -lt "$until" ] && kill -0 "$2" 2>/dev/null; do
    if [ -n "${4:-}" ] && seen "$4" "-(frontend|highscores)" && seen "$4" "-play"; then
      # The game is over once a table or the front end follows play.
      [ "$(ls "$4" | grep -E -- "-(frontend|highscores)" | tail -1)" \> "$(ls "$4" | grep -- "-play" | tail -1)" ] && break
    fi
    n=$((n + 1))
    click "$1" $((150 + RANDOM % 500)) $((150 + RANDOM % 400)) $([ $((n % 2)) = 0 ] && echo held || echo plain)
    sleep "0.$((RANDOM % 7 + 3))"
  done
}

start_simulator

# 2. An engineer's windowed run played with xdotool clicks, its window destroyed from outside.
dir=$(game_folder window)
echo "[PlatformPerformanceLevel]=[20]" >"$dir/User.ini"
echo "coin 100" >&3
(cd "$dir" && exec "$bin/gravebeat" --driver opengl --windowed --platform-protocol 3 \
  --platform-port "$port" --record "$tmp/window.gbr" --shots shots >"$tmp/window.log" 2>&1) &
game_pid=$!
jolt "$game_pid" &
jolt_pid=$!
win=$(window_of "$game_pid")
[ -n "$win" ] || fail "the game's window never showed: $(tail -3 "$tmp/window.log")"
wait_for_shot "$dir/shots" "-frontend" 120 "$game_pid" || fail "no front end: $(tail -3 "$tmp/window.log")"
sleep 1
# The machine busy for a while: one loop competing for the processor.
timeout 8 sh -c 'while :; do :; done' &
buy "$win" "$game_pid" "$dir/shots" || fail "the game was not bought: $(tail -3 "$tmp/window.log")"
play_clicks "$win" "$game_pid" 25
xdotool windowclose "$win" 2>/dev/null || fail "xdotool could not destroy the window"
status=0
for _ in $(seq 1 300); do
  kill -0 "$game_pid" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$game_pid" 2>/dev/null && fail "the game did not end after its window was destroyed"
wait "$game_pid" || status=$?
game_pid=""
wait "$jolt_pid" 2>/dev/null || true
[ "$status" = 0 ] || fail "the game ended with status $status after its window was destroyed: $(tail -3 "$tmp/window.log")"
[ ! -e "$dir/variable/output/executing" ] || fail "the marker was left after the window was destroyed"
grep -q "window is gone" "$dir/variable/output/error.txt" || fail "the destroyed window was not reported"
[ "$(journal_total "$dir/variable" "Game Exits")" = 1 ] || fail "\"Game Exits\" was not counted"
[ -s "$tmp/window.gbr" ] || fail "the run's record was not written"
replay "$tmp/window.gbr" window
echo "real replay test: a windowed run with xdotool clicks and late frames replays; its destroyed window ended it in order"

# 3. The X server goes away.
dir=$(game_folder lost)
echo "[PlatformPerformanceLevel]=[20]" >"$dir/User.ini"
own_display=$DISPLAY
lost_display=""
for n in $(seq 200 249); do
  [ -e "/tmp/.X${n}-lock" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  lost_xvfb=$!
  for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.1
  done
  if kill -0 "$lost_xvfb" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
    lost_display=":$n"
    break
  fi
done
[ -n "$lost_display" ] || fail "no second Xvfb could start"
(cd "$dir" && DISPLAY=$lost_display exec "$bin/gravebeat" --driver opengl --windowed \
  --platform-protocol 3 --platform-port "$port" --shots shots >"$tmp/lost.log" 2>&1) &
game_pid=$!
wait_for_shot "$dir/shots" "-frontend" 120 "$game_pid" || { kill "$lost_xvfb"; fail "no front end on the second display: $(tail -3 "$tmp/lost.log")"; }
kill "$lost_xvfb"
status=0
for _ in $(seq 1 150); do
  kill -0 "$game_pid" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$game_pid" 2>/dev/null && fail "the game did not stop when its X server went away"
wait "$game_pid" || status=$?
game_pid=""
export DISPLAY=$own_display
[ "$status" = 1 ] || fail "status $status when the X server went away: $(tail -3 "$tmp/lost.log")"
[ -e "$dir/variable/output/executing" ] || fail "no marker left when the X server went away"
grep -q "connection to the X server is lost" "$dir/variable/output/error.txt" || fail "the lost X server was not reported"
[ "$(journal_total "$dir/variable" "Game Launches")" = 1 ] || fail "the journal was not saved when the X server went away"
echo "real replay test: a lost X server stops the run with its journal saved and the marker left"

if [ -z "$long" ]; then
  stop_simulator
  echo "real replay test: passed in $(($(date +%s) - started))s"
  exit 0
fi

# The long form: whole games to their end.
kept=()
# The automatic player through XTEST, on seeds that reach the prize round.
for seed in 5 17 23; do
  dir=$(game_folder "xtest-$seed")
  echo "[PlatformPerformanceLevel]=[20]" >"$dir/User.ini"
  echo "coin 100" >&3
  (cd "$dir" && exec timeout -s KILL 900 "$bin/gravebeat" --driver opengl --windowed --platform-protocol 3 \
    --platform-port "$port" --seed "$seed" --autoplay "skill=0.9,react=0.2,offer=take,name=XTEST" \
    --autoplay-input x --games 1 --record "$tmp/xtest-$seed.gbr" --shots shots >"$tmp/xtest-$seed.log" 2>&1) &
  game_pid=$!
  jolt "$game_pid" &
  wait "$game_pid" || fail "the XTEST game of seed $seed ended with status $?: $(tail -3 "$tmp/xtest-$seed.log")"
  game_pid=""
  replay "$tmp/xtest-$seed.gbr" "xtest-$seed"
  shots=$(ls "$dir/shots" | tr '\n' ' ')
  echo "real replay test: XTEST game of seed $seed replays ($(grep -o -E -- "-play-[a-z]+" <<<"$shots" | sort -u | tr '\n' ' '))"
  if grep -q -- "-play-prize" <<<"$shots" && grep -q -- "-play-bonus" <<<"$shots" && grep -q -- "-play-question" <<<"$shots"; then
    kept+=("$tmp/xtest-$seed.gbr")
  fi
done
# A player's clicks through xdotool until the game is over, the cabinet's record of it kept.
dir=$(game_folder player)
echo "[PlatformPerformanceLevel]=[20]" >"$dir/User.ini"
echo "coin 100" >&3
(cd "$dir" && exec "$bin/gravebeat" --driver opengl --windowed --platform-protocol 3 \
  --platform-port "$port" --shots shots >"$tmp/player.log" 2>&1) &
game_pid=$!
jolt "$game_pid" &
win=$(window_of "$game_pid")
[ -n "$win" ] || fail "the game's window never showed"
wait_for_shot "$dir/shots" "-frontend" 120 "$game_pid" || fail "no front end"
sleep 1
buy "$win" "$game_pid" "$dir/shots" || fail "the game was not bought"
play_clicks "$win" "$game_pid" 600 "$dir/shots"
for _ in $(seq 1 100); do
  ls "$dir/variable/output/replays/"*.gbr >/dev/null 2>&1 && break
  sleep 0.5
done
xdotool windowclose "$win" 2>/dev/null || true
wait "$game_pid" || fail "the xdotool player's run ended with status $?"
game_pid=""
for record in "$dir/variable/output/replays/"*.gbr; do
  [ -e "$record" ] || fail "the cabinet kept no record of the xdotool player's game"
  replay "$record" "player-$(basename "$record" .gbr)"
  cp "$record" "$tmp/player.gbr"
done
echo "real replay test: the xdotool player's game replays from the record the cabinet kept"
stop_simulator
if [ -n "$remake" ]; then
  [ "${#kept[@]}" -gt 0 ] || fail "no XTEST game reached the prize round: no fixtures remade"
  rm -f "$fixtures"/*.gbr
  mkdir -p "$fixtures"
  for record in "${kept[@]}"; do
    cp "$record" "$fixtures/"
  done
  echo "real replay test: ${#kept[@]} records kept in $fixtures"
fi
echo "real replay test: passed in $(($(date +%s) - started))s"
