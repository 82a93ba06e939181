#!/usr/bin/env bash
# The back office end to end: cabinets play real automatic games and push while they play; the
# server is killed in the middle of their pushes and started again; at the end the fleet's cash
# in and cash out per cabinet equal each cabinet's journal to the penny, and the command line
# refuses what it must.
set -euo pipefail
source "$(dirname "$0")/../../support/program_script.sh"
script_begin "gbfleet test" "$1"
server_pid=""
pushers=()
on_exit() {
  for p in "${pushers[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "$server_pid" ] && kill -9 "$server_pid" 2>/dev/null || true
  script_cleanup
}
trap on_exit EXIT

# The built game: this build's, or one named by GB_GAME_DATA (a built run folder).
if [ -n "${GB_GAME_DATA:-}" ]; then
  mkdir -p "$build/run"
  for f in "$GB_GAME_DATA"/*; do
    [ -e "$build/run/$(basename "$f")" ] || ln -s "$f" "$build/run/"
  done
else
  build_assets gbfleet
fi
fleet="$bin/gbfleet"

# Usage errors: status 2, nothing made.
(cd "$tmp" && "$fleet" --help) | grep -q "cabinet add" || fail "--help does not list cabinet add"
while read -r args; do
  status=0
  # shellcheck disable=SC2086
  (cd "$tmp" && "$fleet" $args </dev/null >/dev/null 2>&1) || status=$?
  [ "$status" = 2 ] || fail "'$args' exits with $status, not 2"
done <<'ARGS'
bogus
serve --listen nowhere
serve --cert a.pem
push --cabinet c1 --data .
push --server http://127.0.0.1:1 --cabinet bad/id --data . --token-file t
cabinet add bad/id
user add ops
ARGS
[ ! -e "$tmp/fleet.db" ] || fail "a usage error made a database"

db="$tmp/fleet.db"
start_server() {
  "$fleet" serve --db "$db" --listen "127.0.0.1:${1:-0}" >"$tmp/server.out" 2>"$tmp/server.log" &
  server_pid=$!
  for _ in $(seq 1 100); do
    grep -q "serving" "$tmp/server.out" 2>/dev/null && break
    sleep 0.1
  done
  port=$(sed -n 's/.*127\.0\.0\.1:\([0-9]*\)\/.*/\1/p' "$tmp/server.out")
  [ -n "$port" ] || fail "the server did not start: $(cat "$tmp/server.log")"
}

cabinets="cab-1 cab-2"
for c in $cabinets; do
  "$fleet" cabinet add "$c" "Test $c" --db "$db" >"$tmp/$c.token" 2>/dev/null
  [ "$(wc -c <"$tmp/$c.token")" = 65 ] || fail "cabinet add did not print one token"
done
grep -q "$(cat "$tmp/cab-1.token")" "$db" && fail "a token is stored as it is"
echo "a long enough password" | "$fleet" user add ops --db "$db" 2>/dev/null
start_server

# Each cabinet plays its games while its agent pushes every moment; the pushes go on after.
push() {
  "$fleet" push --server "http://127.0.0.1:$port" --cabinet "$1" --token-file "$tmp/$1.token" \
    --data "$2/variable" --spool "$2/spool" >>"$2/push.log" 2>&1 || true
}
games=${GB_FLEET_GAMES:-2}
seed=31
game_pids=()
for c in $cabinets; do
  dir=$(game_folder "$c")
  (cd "$dir" && "$bin/gravebeat" --driver headless --no-pictures --virtual-time \
    --platform-protocol 0 --seed "$seed" --autoplay "skill=0.8,react=0.3,name=Fleet" \
    --games "$games" >run.log 2>&1) &
  game_pids+=($!)
  seed=$((seed + 1))
done
# The server dies in the middle of the pushes and comes back on the same port.
killed=0
while kill -0 "${game_pids[0]}" 2>/dev/null || kill -0 "${game_pids[1]}" 2>/dev/null; do
  for c in $cabinets; do push "$c" "$tmp/$c" & done
  if [ "$killed" = 0 ] && [ -s "$tmp/cab-1/variable/Journal.dat" ]; then
    sleep 0.05
    kill -9 "$server_pid"
    wait "$server_pid" 2>/dev/null || true
    killed=1
    for c in $cabinets; do push "$c" "$tmp/$c"; done  # these wait in the spool
    start_server "$port"
  fi
  wait_for=$(jobs -p | grep -v -e "${game_pids[0]}" -e "${game_pids[1]}" -e "$server_pid" || true)
  for p in $wait_for; do wait "$p" 2>/dev/null || true; done
  sleep 0.5
done
for i in 0 1; do wait "${game_pids[$i]}" || fail "game $i failed: $(tail -5 "$tmp/cab-$((i + 1))/run.log")"; done
[ "$killed" = 1 ] || fail "the server was never killed during the games"
grep -q "waiting" "$tmp/cab-1/push.log" || fail "no push found the server gone"
for c in $cabinets; do push "$c" "$tmp/$c"; done
for c in $cabinets; do
  [ -z "$(ls "$tmp/$c/spool"/*.json 2>/dev/null)" ] || fail "$c: the spool did not empty: $(tail -3 "$tmp/$c/push.log")"
done

# Money truth: the fleet's figures per cabinet equal the cabinet's journal.
"$fleet" export --db "$db" >"$tmp/meters.csv"
for c in $cabinets; do
  "$bin/gbrecords" journal "$tmp/$c/variable/Journal.dat" --csv >"$tmp/$c.journal.csv"
  python3 - "$c" "$tmp/meters.csv" "$tmp/$c.journal.csv" "$games" <<'PY' || fail "$c: the fleet's money differs from its journal"
import csv, sys
cabinet, meters, journal, games = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
fleet = {"games": 0, "cash_in": 0, "cash_out": 0}
for row in csv.DictReader(open(meters)):
    if row["cabinet"] == cabinet:
        fleet["games"] += int(row["games"])
        fleet["cash_in"] += int(row["cash_in_pence"])
        fleet["cash_out"] += int(row["cash_out_pence"])
book = {}
for row in list(csv.reader(open(journal)))[1:]:
    if len(row) == 2:
        book[row[0].strip()] = int(row[1])
want = {"games": book["Total Game Plays"], "cash_in": book["CashIn"], "cash_out": book["CashOut"]}
print(cabinet, "fleet", fleet, "journal", want)
if want["games"] != games or fleet != want:
    sys.exit(1)
PY
done
# --every: pushes until stopped, then stops at once.
"$fleet" push --server "http://127.0.0.1:$port" --cabinet cab-1 --token-file "$tmp/cab-1.token" \
  --data "$tmp/cab-1/variable" --spool "$tmp/cab-1/spool" --every 1 2>"$tmp/every.log" &
every_pid=$!
pushers+=("$every_pid")
for _ in $(seq 1 100); do
  [ "$(grep -c "snapshot taken; 1 sent" "$tmp/every.log" 2>/dev/null)" -ge 2 ] && break
  sleep 0.2
done
kill "$every_pid"
wait "$every_pid" || true
[ "$(grep -c "snapshot taken; 1 sent" "$tmp/every.log")" -ge 2 ] || fail "--every did not repeat: $(cat "$tmp/every.log")"
"$fleet" export --db "$db" >"$tmp/meters-after.csv"
cmp -s "$tmp/meters.csv" "$tmp/meters-after.csv" || fail "snapshots without new games changed the meters"
grep -q "$(cat "$tmp/cab-1.token")" "$tmp/server.log" && fail "a token appears in the server's log"
kill "$server_pid"
wait "$server_pid" || fail "the server did not stop cleanly on SIGTERM"
server_pid=""
echo "gbfleet test: $games games on each of 2 cabinets, server killed mid-push, money reconciled"
