#!/usr/bin/env bash
# Money platform faults around a whole game, over the TCP protocols 1, 3 and 5, with
# platform-sim as the platform and the automatic player (headless, virtual time) as the player.
# Each case starts the platform with the credit for a game or two and lets the player buy:
#   kill at purchase  the purchase is answered with the kill response (protocol 3; protocol 1
#                     has none after a use of credit, 5 none at all): no game starts, nothing
#                     is charged, the program ends normally;
#   kill in play      the first command after the purchase gets the kill response (protocols
#                     1 and 3): the game in play is finished and accounted, then the program
#                     ends normally;
#   peer gone         the platform process dies while the game is played: the game is
#                     finished and accounted, nothing hangs or crashes;
#   peer silent       the platform stops answering (stopped, its connection still open)
#                     while the game is played: every command waits at most the link's 3 s,
#                     the game is finished and the program ends.
# Afterwards the journal's "CashIn" is what the platform took, "CashOut" is the prizes the game
# decided, the platform's bank holds only prizes it confirmed and any other decided prize is on
# the record of owed payments; every record loads and the run ended with the normal shut-down
# (status 0, no run marker left behind). A prize left owed is paid by the next start, once.
set -euo pipefail
build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
bin="$build/bin"
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}

make -C "$root" --no-print-directory assets BUILD="$build" >"$build/assets-build-faults.log" 2>&1 || {
  cat "$build/assets-build-faults.log"
  echo "platform faults test: the asset build failed"
  exit 1
}

tmp=$(mktemp -d)
keep="$build/testrun/platform-faults"
rm -rf "$keep"
sim_pid=""
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill -9 "$game_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill -CONT "$sim_pid" 2>/dev/null && kill -9 "$sim_pid" 2>/dev/null || true
  exec 3>&- 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

case_dir=""
what=""
fail() {
  echo "platform faults test: $what: $*"
  if [ -n "$case_dir" ]; then
    mkdir -p "$keep"
    cp -r "$case_dir" "$keep/" 2>/dev/null || true
    echo "platform faults test: the case's folder is kept in $keep"
  fi
  exit 1
}

stake=50
# A short game: the player answers badly.
player="skill=0.1,react=0.1,name=Fault"
# The link's wait for an answer (seconds).
link_wait=3

game_folder() {
  local dir="$tmp/$1"
  mkdir -p "$dir"
  for f in "$build/run"/*; do
    case "$(basename "$f")" in
      User.ini | variable | output | platform-sim*) ;;
      *) ln -s "$f" "$dir/" ;;
    esac
  done
  echo "[PlatformPerformanceLevel]=[20]" >"$dir/User.ini"
  echo "$dir"
}

# Starts platform-sim (protocol $1, credit $2, bank $3) on a free port: $port, $sim_pid, and its
# control on descriptor 3.
start_sim() {
  rm -f "$tmp/sim.ctl"
  mkfifo "$tmp/sim.ctl"
  exec 3<>"$tmp/sim.ctl"
  "$bin/platform-sim" --protocol "$1" --port 0 --credit "$2" --bank "$3" <"$tmp/sim.ctl" >>"$case_dir/sim.log" 2>&1 &
  sim_pid=$!
  local lines
  for _ in $(seq 1 50); do
    lines=$(grep -c "listening on" "$case_dir/sim.log" || true)
    [ "$lines" -gt "${sims_started:-0}" ] && break
    sleep 0.1
  done
  sims_started=$lines
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$case_dir/sim.log" | tail -1)
  [ -n "$port" ] || fail "platform-sim did not start: $(cat "$case_dir/sim.log")"
}

stop_sim() {
  echo quit >&3 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=""
  exec 3>&-
}

# The platform's "credit=C bank=B" now.
sim_state() {
  local before
  before=$(grep -c "^state credit=" "$case_dir/sim.log" || true)
  echo state >&3
  for _ in $(seq 1 50); do
    [ "$(grep -c "^state credit=" "$case_dir/sim.log" || true)" -gt "$before" ] && break
    sleep 0.1
  done
  grep "^state credit=" "$case_dir/sim.log" | tail -1 | sed 's/^state //'
}

purchase_command() {
  case $1 in
    1) echo "USEC" ;;
    3) echo "CUSE" ;;
    5) echo "USE_CREDIT" ;;
  esac
}

# Starts the game in the background ($game_pid) on the platform at $port.
start_game() {
  started=$(date +%s)
  (cd "$case_dir" && exec timeout -s KILL 900 "$bin/gravebeat" --driver headless --no-pictures --virtual-time \
    --platform-protocol "$protocol" --platform-port "$port" --seed 5 "$@" >>run.log 2>&1) &
  game_pid=$!
}

# Waits for the game; its status in $status and its wall seconds in $seconds.
wait_game() {
  status=0
  wait "$game_pid" || status=$?
  game_pid=""
  seconds=$(($(date +%s) - started))
}

# Waits until platform-sim has answered the purchase ($1: protocol).
wait_purchase() {
  local command
  command=$(purchase_command "$1")
  for _ in $(seq 1 1200); do
    grep -A1 "^<< $command" "$case_dir/sim.log" | grep -q "^>> " && return 0
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended before it bought a game: $(tail -5 "$case_dir/run.log")"
    sleep 0.1
  done
  fail "the game never bought a game"
}

# The records against the platform's money. $1: the credit the platform started with; $2: its
# "credit=C bank=B" now, or "gone" when it died with the money it held at the purchase;
# $3: the games the journal must count.
check_records() {
  local start_credit=$1 state=$2 games=$3
  local var="$case_dir/variable"
  [ ! -e "$var/output/executing" ] || fail "the run did not end with the normal shut-down"
  "$bin/gbrecords" journal "$var/Journal.dat" --csv >"$case_dir/journal.csv" || fail "the journal does not load"
  "$bin/gbrecords" settings "$var/GameSettings.dat" >/dev/null || fail "the game settings do not load"
  if [ -e "$var/OwedPayments.dat" ]; then
    "$bin/gbrecords" owed "$var/OwedPayments.dat" >"$case_dir/owed.txt" || fail "the owed payments do not load"
  else
    : >"$case_dir/owed.txt"
  fi
  if [ -e "$var/HighScores.dat" ]; then
    "$bin/gbrecords" highscores "$var/HighScores.dat" >/dev/null || fail "the high scores do not load"
  fi
  python3 - "$case_dir" "$start_credit" "$state" "$games" "$stake" <<'PY' || fail "the records and the platform's money disagree"
import re, sys
folder, start_credit, state, games, stake = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
journal = open(folder + "/journal.csv").read()
owed = open(folder + "/owed.txt").read()

def total(category):
    m = re.search(r"^%s,\s*(-?\d+)\s*$" % re.escape(category), journal, re.M)
    return int(m.group(1)) if m else 0

if state == "gone":
    # The platform died after it took the stake and before anything else reached it.
    credit, bank = start_credit - stake, 0
else:
    credit, bank = map(int, re.match(r"credit=(-?\d+) bank=(-?\d+)", state).groups())
# Owed payments print as "#ID  PENCEp  STATE  game N  DATE".
on_record = sum(int(p) for p in re.findall(r"#\d+\s+(\d+)p\s+\w+", owed))
problems = []
if total("Total Game Plays") != games:
    problems.append("the journal counts %d games, not %d" % (total("Total Game Plays"), games))
if start_credit - credit != total("CashIn"):
    problems.append("the platform took %dp, the journal has %dp in" % (start_credit - credit, total("CashIn")))
if total("CashIn") != games * stake:
    problems.append("%dp in for %d games" % (total("CashIn"), games))
# Every prize decided is either in the platform's bank or on record as owed or unconfirmed;
# an unconfirmed one may also have reached the bank (a silent platform that acted late).
unconfirmed = sum(int(p) for p in re.findall(r"#\d+\s+(\d+)p\s+unconfirmed", owed))
if bank + on_record != total("CashOut") and bank + on_record - unconfirmed != total("CashOut"):
    problems.append("prizes %dp: %dp in the bank, %dp on record" % (total("CashOut"), bank, on_record))
if problems:
    sys.exit("; ".join(problems))
print("  %d game(s), %dp in, %dp out (%dp paid, %dp on record)" % (games, total("CashIn"), total("CashOut"), bank, on_record))
PY
}

# The entries gbrecords lists as owed ("#ID  PENCEp  owed  ..."), not its other lines.
owed_entries() {
  grep -cE '^ *#[0-9]+ +[0-9]+p +owed ' "$case_dir/owed.txt" || true
}

# A start after a fault: it pays what is owed, once, and charges nothing.
check_restart() {
  local start_credit=$1 games=$2
  local owed_before
  owed_before=$(owed_entries)
  start_game --frames 25
  wait_game
  [ "$status" = 0 ] || fail "the start after the fault ended with status $status"
  check_records "$start_credit" "$(sim_state)" "$games"
  [ "$(owed_entries)" = 0 ] || fail "a prize owed before the start is still owed"
  [ "$owed_before" = 0 ] || echo "  the next start paid the owed prize"
}

for protocol in 1 3 5; do
  purchase=$(purchase_command "$protocol")
  # Protocol 1 takes no kill response to a use of credit (the player's next press buys the
  # game): only protocol 3 stops at the purchase.
  if [ "$protocol" = 3 ]; then
    what="protocol $protocol, kill at purchase"
    case_dir=$(game_folder "p$protocol-kill-purchase")
    start_sim "$protocol" "$stake" 0
    printf 'on %s\nkill\n' "$purchase" >&3
    start_game --autoplay "$player" --games 1
    wait_game
    [ "$status" = 0 ] || fail "status $status: $(tail -5 "$case_dir/run.log")"
    check_records "$stake" "$(sim_state)" 0
    stop_sim
    echo "platform faults test: $what: no game, nothing charged, ended normally in ${seconds}s"
  fi
  if [ "$protocol" != 5 ]; then

    what="protocol $protocol, kill in play"
    case_dir=$(game_folder "p$protocol-kill-play")
    start_sim "$protocol" $((2 * stake)) 0
    start_game --autoplay "$player" --games 2
    wait_purchase "$protocol"
    echo kill >&3
    wait_game
    [ "$status" = 0 ] || fail "status $status: $(tail -5 "$case_dir/run.log")"
    grep -q "^>> KILL" "$case_dir/sim.log" || fail "the kill response was never sent"
    check_records $((2 * stake)) "$(sim_state)" 1
    check_restart $((2 * stake)) 1
    stop_sim
    echo "platform faults test: $what: one game accounted, ended normally in ${seconds}s"
  fi

  what="protocol $protocol, peer gone"
  case_dir=$(game_folder "p$protocol-gone")
  start_sim "$protocol" "$stake" 0
  start_game --autoplay "$player" --games 1
  wait_purchase "$protocol"
  kill -9 "$sim_pid"
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=""
  exec 3>&-
  wait_game
  [ "$status" = 0 ] || fail "status $status: $(tail -5 "$case_dir/run.log")"
  check_records "$stake" gone 1
  # A platform again, holding what the last one held: the next start pays what is owed.
  start_sim "$protocol" 0 0
  check_restart "$stake" 1
  stop_sim
  echo "platform faults test: $what: the game finished and was accounted in ${seconds}s"

  what="protocol $protocol, peer silent"
  case_dir=$(game_folder "p$protocol-silent")
  start_sim "$protocol" $((2 * stake)) 0
  start_game --autoplay "$player" --games 2
  wait_purchase "$protocol"
  kill -STOP "$sim_pid"
  # Game 1 is played to its end; then the front end asks a platform that does not answer.
  for _ in $(seq 1 1800); do
    waits=$(cat "$case_dir/variable/output/error.txt" 2>/dev/null | grep -c "Failed to recieve" || true)
    [ "${waits:-0}" -ge 2 ] && break
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended while the platform was silent: $(tail -5 "$case_dir/run.log")"
  kill -CONT "$sim_pid"
  resumed=$(date +%s)
  # The game waits on one command at most: soon after the platform answers again it has
  # bought game 2 (the answers the stopped platform owed are stale and dropped).
  for _ in $(seq 1 600); do
    [ "$(grep -c "^<< $purchase" "$case_dir/sim.log")" -ge 2 ] && break
    sleep 0.1
  done
  quiet=$(($(date +%s) - resumed))
  [ "$(grep -c "^<< $purchase" "$case_dir/sim.log")" -ge 2 ] && [ "$quiet" -le $((link_wait + 20)) ] ||
    fail "game 2 was not bought within $((link_wait + 20))s of the platform answering again"
  wait_game
  [ "$status" = 0 ] || fail "status $status: $(tail -5 "$case_dir/run.log")"
  waits=$(cat "$case_dir/variable/output/error.txt" 2>/dev/null | grep -c "Failed to recieve" || true)
  check_records $((2 * stake)) "$(sim_state)" 2
  stop_sim
  echo "platform faults test: $what: $waits command(s) given up after ${link_wait}s, then game 2 was bought; ${seconds}s in all"
done
echo "platform faults test: kills, lost and silent platforms over protocols 1, 3 and 5: no hang, every penny on record"
