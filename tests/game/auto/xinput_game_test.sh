#!/usr/bin/env bash
# One whole game through a real X server: the automatic player's clicks go out as XTEST pointer
# events to the game's OpenGL window, and the X server, the renderer's event pump and the
# input record carry them in as they would a player's. A coin goes in through platform-sim
# (protocol 3 over TCP); the player buys a game with it and plays it to its end.
# Afterwards the journal, the platform's credit and bank, the game's results line and the
# high-score table must all tell the same story. The screenshots of every screen are kept in
# $BUILD/testrun/xinput-game only when something fails.
#
# Real X events arrive in real time, so this game runs on the real clock: the player answers
# badly (a short game) and reacts fast.
set -euo pipefail
source "$(dirname "$0")/../../support/program_script.sh"
script_begin "xinput game test" "$1"
# The OpenGL libraries keep allocations until exit; the leak check of game code runs headless.
export ASAN_OPTIONS=${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "xinput game test: skipped, no $tool"; exit 0; }
done
build_assets xinput

keep="$build/testrun/xinput-game"
rm -rf "$keep"
on_fail() {
  mkdir -p "$keep"
  [ -n "${dir:-}" ] || return 0
  cp -r "$dir/shots" "$keep/" 2>/dev/null || true
  cp "$dir/run.log" "$tmp/sim.log" "$keep/" 2>/dev/null || true
  cp "$dir/variable/output/error.txt" "$keep/" 2>/dev/null || true
  echo "xinput game test: screenshots and logs kept in $keep"
}

# An X server of this test's own: its pointer moves for real, which would disturb any other
# window test sharing a display.
need_display "the X input game" own || fail "no Xvfb could start"

dir=$(game_folder game)
echo "[PlatformPerformanceLevel]=[20]" >"$dir/User.ini"
start_simulator
coin=50
echo "coin $coin" >&3

name=XTEST
started=$(date +%s)
(cd "$dir" && exec timeout -s KILL 240 "$bin/gravebeat" --driver opengl --windowed --platform-protocol 3 --platform-port "$port" \
  --seed 17 --autoplay "skill=0.2,react=0.15,helps=off,offer=take,name=$name" --autoplay-input x \
  --games 1 --checks --results results.jsonl --shots shots >run.log 2>&1) &
game_pid=$!
status=0
wait "$game_pid" || status=$?
game_pid=""
seconds=$(($(date +%s) - started))
[ "$status" = 0 ] || fail "the game ended with status $status after ${seconds}s: $(tail -5 "$dir/run.log")"

# The clicks came from the X server's pointer: it rests on the game's window.
location=$(xdotool getmouselocation --shell 2>/dev/null || true)
px=$(sed -n 's/^X=//p' <<<"$location")
py=$(sed -n 's/^Y=//p' <<<"$location")
[ "${px:-0}" -gt 0 ] && [ "${py:-0}" -gt 0 ] || fail "the X pointer never moved ($location)"

[ -s "$dir/results.jsonl" ] || fail "no game was played"
[ "$(wc -l <"$dir/results.jsonl")" = 1 ] || fail "not exactly one game: $(cat "$dir/results.jsonl")"
ls "$dir/shots" | grep -q -- "-play\.png$" || fail "no screenshot of play"
# The game's end: game over or congratulations. The name entry and the table follow only for a
# score that reaches the table (checked against the table below).
ls "$dir/shots" | grep -q -E -- "-play-(gameover|congrats)\.png$" || fail "the game never reached its end"

echo state >&3
for _ in $(seq 1 30); do
  grep -q "^state credit=" "$tmp/sim.log" && break
  sleep 0.1
done
"$bin/gbrecords" journal "$dir/variable/Journal.dat" --csv >"$tmp/journal.csv" || fail "the journal does not load"
"$bin/gbrecords" highscores "$dir/variable/HighScores.dat" >"$tmp/highscores.txt" || fail "the high scores do not load"
python3 - "$dir/results.jsonl" "$tmp/sim.log" "$tmp/journal.csv" "$tmp/highscores.txt" "$coin" "$name" <<'PY' || fail "the records disagree"
import json, re, sys
game = json.loads(open(sys.argv[1]).read())
log = open(sys.argv[2]).read()
journal = open(sys.argv[3]).read()
table = open(sys.argv[4]).read()
coin, name = int(sys.argv[5]), sys.argv[6]

def total(category):
    m = re.search(r"^%s,\s*(-?\d+)\s*$" % re.escape(category), journal, re.M)
    return int(m.group(1)) if m else 0

states = re.findall(r"state credit=(-?\d+) bank=(-?\d+)", log)
if not states:
    sys.exit("platform-sim gave no state")
credit, bank = map(int, states[-1])
stake, prize, score = game["stake"], game["prize"], game["score"]
problems = []
if stake <= 0:
    problems.append("no stake in the results: %r" % game)
if credit != coin - stake:
    problems.append("credit %d after a coin of %d and a stake of %d" % (credit, coin, stake))
if bank != prize:
    problems.append("bank %d, prize %d" % (bank, prize))
if total("CashIn") != stake:
    problems.append("journal CashIn %d, stake %d" % (total("CashIn"), stake))
if total("CashOut") != prize:
    problems.append("journal CashOut %d, prize %d" % (total("CashOut"), prize))
if total("Total Game Plays") != 1:
    problems.append("journal counts %d games" % total("Total Game Plays"))
# The table holds the player's name with the game's score, or, when the score did not reach
# the table, only names the game did not type.
rows = [line.split() for line in table.splitlines()[1:] if line.strip()]
ours = [r for r in rows if len(r) >= 3 and r[1] == name]
lowest = min(int(r[2]) for r in rows) if rows else 0
if ours:
    if int(ours[0][2]) != score:
        problems.append("table has %s with %s, the game scored %d" % (name, ours[0][2], score))
elif score > lowest:
    problems.append("score %d beats the table's lowest %d but %s is not in it" % (score, lowest, name))
if problems:
    sys.exit("; ".join(problems))
print("xinput game test: one game through X events: stake %dp, prize %dp, score %d%s" %
      (stake, prize, score, " (in the table)" if ours else ""))
PY
stop_simulator
echo "xinput game test: passed in ${seconds}s of play"
