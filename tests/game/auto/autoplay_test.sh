#!/usr/bin/env bash
# Whole games of the real program with the automatic player, headless in virtual time on the
# built game's assets:
# 1. several seeds at several skills, each with --checks (the game record after every frame; the
#    journal, the handles and the platform's money after every game) and a results line a game;
#    the scene holds the same nodes, effects and callbacks after every game;
# 2. a recorded run replays to "replay matches", and a tampered record is caught;
# 3. kills: the program killed with SIGKILL at random moments against platform-sim, rebooted
#    each time: the records load, every stake the platform took is in the journal, no prize is
#    paid without its record;
# 4. gbsim runs games in two processes and writes its JSON and chart.
# GB_SOAK=1 makes it the long form (make soak): many more games and 50 kills, and the resident
# memory may grow at most 5 MB between the 100th game and the last.
set -euo pipefail
source "$(dirname "$0")/../../support/program_script.sh"
script_begin "autoplay test" "$1"
soak=${GB_SOAK:-0}
build_assets autoplay
keep="$build/testrun/autoplay"
rm -rf "$keep"
mkdir -p "$keep"

# A game folder where a known machine level spares every run the renderer's speed measurement.
measured_folder() {
  local dir
  dir=$(game_folder "$1")
  echo "[PlatformPerformanceLevel]=[20]" >"$dir/User.ini"
  echo "$dir"
}

local_run() {
  "$bin/gravebeat" --driver headless --no-pictures --virtual-time --platform-protocol 0 "$@"
}

# 1. Whole games at several skills and seeds.
games=3
seeds="11 12"
skills="0.3 0.9"
# A thousand games at skill 0.9 fill the local platform's bank to its limit, after which every
# prize is kept as owed with a report: the long runs play at skills whose winnings stay below it.
[ "$soak" = 1 ] && games=1000 && seeds="21" && skills="0.3 0.6"
for skill in $skills; do
  for seed in $seeds; do
    dir=$(measured_folder "games-$skill-$seed")
    status=0
    (cd "$dir" && local_run --seed "$seed" --autoplay "skill=$skill,react=0.3,name=Ghoul" \
      --games "$games" --checks --results results.jsonl >run.log 2>&1) || status=$?
    if [ "$status" != 0 ]; then
      cp -r "$dir/variable/output" "$keep/games-$skill-$seed" 2>/dev/null || true
      fail "skill $skill seed $seed: exit $status: $(tail -5 "$dir/run.log")"
    fi
    played=$(wc -l <"$dir/results.jsonl")
    [ "$played" = "$games" ] || fail "skill $skill seed $seed: $played games of $games"
    # After every game the scene is back where it was after the first.
    python3 - "$dir/results.jsonl" "$soak" <<'PY' || fail "skill $skill seed $seed: the scene or memory grows between games"
import json, sys
games = [json.loads(line) for line in open(sys.argv[1])]
# The scene's own nodes and the device's callbacks are exactly what they were after game 1.
keys = ["layer_nodes", "nodes_3d", "frame_services", "post_frame"]
first = games[0]
# Effects come and go with the decorations' animations: after the first games they may move
# about a little but must not climb.
settled = max(g["effects"] for g in games[1:20]) if len(games) > 1 else first["effects"]
for g in games[1:]:
    for k in keys:
        if g[k] != first[k]:
            sys.exit("game %d: %s %d after game 1's %d" % (g["game"], k, g[k], first[k]))
    if g["effects"] > settled + 10:
        sys.exit("game %d: %d effects, at most %d in games 2-20" % (g["game"], g["effects"], settled))
    # Game code's own nodes: the touch prints on layer 30 never run their fade (only the active
    # layer's callbacks run), so they stay until the list's cap of 25 stops new ones; marks and
    # ghosts still fading out come on top.
    if g["game_nodes"] > 40:
        sys.exit("game %d: %d nodes of game code" % (g["game"], g["game_nodes"]))
if sys.argv[2] == "1" and len(games) > 100:
    # Textures come and go as screens first use their pictures (a rare bonus game's come late):
    # after a hundred games they may still move a little, but a texture left behind by every
    # game would climb by hundreds.
    most = max(g["textures"] for g in games[:100])
    for g in games[100:]:
        if g["textures"] > most + 16:
            sys.exit("game %d: %d textures, at most %d in games 1-100" % (g["game"], g["textures"], most))
    growth = games[-1]["rss_kib"] - games[99]["rss_kib"]
    print("autoplay soak: resident memory %d KiB after game 100, %d KiB after game %d" %
          (games[99]["rss_kib"], games[-1]["rss_kib"], len(games)))
    if growth > 5 * 1024:
        sys.exit("resident memory grew by %d KiB after the 100th game" % growth)
PY
    # The error log holds nothing a healthy run does not write.
    if [ -s "$dir/variable/output/error.txt" ] && grep -v "Failed to load\|missing" "$dir/variable/output/error.txt" | grep -q .; then
      cp "$dir/variable/output/error.txt" "$keep/error-$skill-$seed.txt"
      fail "skill $skill seed $seed: errors logged: $(head -3 "$dir/variable/output/error.txt")"
    fi
  done
done
echo "autoplay test: whole games at skills ${skills// / and } kept every check"

# 2. Record and replay.
dir=$(measured_folder record)
(cd "$dir" && local_run --seed 5 --autoplay react=0.2 --games 2 --record run.gbr >run.log 2>&1) ||
  fail "the recorded run failed: $(tail -3 "$dir/run.log")"
# The replays leave the operator's records alone.
journal_before=$(md5sum "$dir/variable/Journal.dat")
out=$(cd "$dir" && "$bin/gravebeat" --replay run.gbr 2>&1) || fail "the replay failed: $out"
grep -q "^replay matches$" <<<"$out" || fail "the replay did not match: $out"
# A click moved far from where it was recorded: the game takes another course.
python3 - "$dir/run.gbr" "$dir/tampered.gbr" <<'PY'
import sys
lines = open(sys.argv[1]).read().split("\n")
inputs = [i for i, l in enumerate(lines) if l.startswith("input ")]
# Every recorded click from the second on lands in the top left corner, where nothing is.
for i in inputs[2:]:
    f = lines[i].split(" ")
    # fields after "input FRAME": mouseMoved mouseX mouseY, then the left button's pressed pressX pressY
    f[3] = f[4] = "1"
    f[6] = f[7] = "1"
    lines[i] = " ".join(f)
open(sys.argv[2], "w").write("\n".join(lines))
PY
status=0
out=$(cd "$dir" && "$bin/gravebeat" --replay tampered.gbr 2>&1) || status=$?
[ "$status" = 1 ] || fail "a tampered record replayed with status $status: $out"
grep -q "^replay differs: " <<<"$out" || fail "a tampered replay did not say what differs: $out"
[ "$(md5sum "$dir/variable/Journal.dat")" = "$journal_before" ] || fail "a replay changed the journal"
echo "autoplay test: a record replays exactly; a changed one is caught ($(sed 's/^replay differs: //' <<<"$out"))"

# A game played with pictures replays without them: frames nobody sees skip the video decoding,
# text painting and picture copies, and nothing the game decides may depend on that.
dir=$(measured_folder pictures)
(cd "$dir" && "$bin/gravebeat" --driver headless --virtual-time --platform-protocol 0 --seed 5 \
  --autoplay skill=0,react=0.2 --games 1 --record run.gbr >run.log 2>&1) ||
  fail "the run with pictures failed: $(tail -3 "$dir/run.log")"
out=$(cd "$dir" && "$bin/gravebeat" --replay run.gbr 2>&1) || fail "the replay without pictures failed: $out"
grep -q "^replay matches$" <<<"$out" || fail "a game with pictures replayed differently without: $out"
echo "autoplay test: a game played with pictures replays the same without them"

# 3. Kills against platform-sim (protocol 3): the platform holds the money across the kills.
dir=$(measured_folder kills)
credit=9000
start_simulator --credit "$credit"
kills=6
[ "$soak" = 1 ] && kills=50
for k in $(seq 1 "$kills"); do
  (cd "$dir" && exec "$bin/gravebeat" --driver headless --no-pictures --virtual-time --platform-port "$port" \
    --seed "$k" --autoplay react=0.1 --games 1000 >>"$dir/kills.log" 2>&1) &
  game_pid=$!
  # A random moment: during the boot, a game, the accounting saves or the front end.
  sleep "$(python3 -c "import random; random.seed($k); print(round(random.uniform(0.5, 12.0), 2))")"
  kill -9 "$game_pid" 2>/dev/null || true
  wait "$game_pid" 2>/dev/null || true
  game_pid=""
  for f in Journal.dat GameSettings.dat; do
    [ -e "$dir/variable/$f" ] || continue
    what=journal
    [ "$f" = GameSettings.dat ] && what=settings
    "$bin/gbrecords" "$what" "$dir/variable/$f" >/dev/null 2>&1 || fail "kill $k: $f does not load"
    [ ! -e "$dir/variable/$f.damaged" ] || fail "kill $k: $f was damaged"
  done
  if [ -e "$dir/variable/HighScores.dat" ]; then
    "$bin/gbrecords" highscores "$dir/variable/HighScores.dat" >/dev/null 2>&1 ||
      fail "kill $k: HighScores.dat does not load"
  fi
done
# A last, clean run: it reboots after the last kill, plays one game and stops normally.
(cd "$dir" && "$bin/gravebeat" --driver headless --no-pictures --virtual-time --platform-port "$port" --seed 99 \
  --autoplay react=0.1 --games 1 --checks >>"$dir/kills.log" 2>&1) || fail "the run after the kills failed: $(tail -3 "$dir/kills.log")"
echo state >&3
sleep 0.5
"$bin/gbrecords" journal "$dir/variable/Journal.dat" --csv >"$tmp/journal.csv"
python3 - "$tmp/sim.log" "$credit" "$tmp/journal.csv" <<'PY' || fail "kills: the platform's money and the journal disagree"
import re, sys
journal = open(sys.argv[3]).read()
def total(name):
    for line in journal.splitlines():
        m = re.match(r"^%s,\s*(-?\d+)\s*$" % re.escape(name), line.strip())
        if m:
            return int(m.group(1))
    return 0
log = open(sys.argv[1]).read()
states = re.findall(r"state credit=(-?\d+) bank=(-?\d+)", log)
if not states:
    sys.exit("no state from platform-sim: " + log[-300:])
credit, bank = map(int, states[-1])
start = int(sys.argv[2])
cash_in, cash_out = total("CashIn"), total("CashOut")
# A kill while the platform was being asked for a price leaves a stake the game cannot know was
# taken: counted apart, as unconfirmed, for the operator.
unsure = total("Stake Charges ( Unconfirmed Cash )")
if credit >= 50:
    # The credit always covered the price, so the bank holds exactly the prizes paid.
    spent = start - credit
    print("autoplay test: after the kills the platform took %dp and paid %dp; the journal has %dp in (and %dp unconfirmed), %dp out" % (spent, bank, cash_in, unsure, cash_out))
    if not cash_in <= spent <= cash_in + unsure:
        sys.exit("stakes taken %d, journalled %d and %d unconfirmed" % (spent, cash_in, unsure))
    if bank != cash_out:
        sys.exit("prizes paid %d, journalled %d" % (bank, cash_out))
else:
    # Once the credit ran out the platform took stakes from the bank as well: what it holds
    # then tells stakes taken less prizes paid.
    net = start - credit - bank
    print("autoplay test: after the kills the platform holds %dp less than it started with; the journal has %dp in (and %dp unconfirmed) and %dp out" % (net, cash_in, unsure, cash_out))
    if not cash_in - cash_out <= net <= cash_in + unsure - cash_out:
        sys.exit("stakes less prizes: %d at the platform, %d - %d (and %d unconfirmed) in the journal" % (net, cash_in, cash_out, unsure))
PY
grep -q "^Game Interrupted, *[1-9]\|^Game Interrupted,[1-9]" "$tmp/journal.csv" || fail "the kills were not counted as interrupted runs"
stop_simulator
echo "autoplay test: $kills kills, every record loads and every stake is journalled"

# 4. The payout simulator.
dir=$(measured_folder gbsim)
sim_games=4
[ "$soak" = 1 ] && sim_games=200
(cd "$dir" && "$bin/gbsim" --games "$sim_games" --jobs 2 --seed 3 --autoplay react=0.1 \
  --json "$dir/sim.json" --plot "$keep/gbsim.png" >"$dir/sim.txt" 2>&1) ||
  fail "gbsim failed: $(cat "$dir/sim.txt")"
python3 - "$dir/sim.json" "$sim_games" <<'PY' || fail "gbsim's JSON is not what it should be"
import json, sys
report = json.load(open(sys.argv[1]))
for key in ("games", "cash_in", "cash_out", "rtp", "levels"):
    assert key in report, key
assert report["games"] == int(sys.argv[2]), report["games"]
assert report["cash_in"] > 0
assert abs(report["rtp"] - report["cash_out"] / report["cash_in"]) < 1e-6
assert sum(level["games"] for level in report["levels"].values()) == report["games"]
PY
[ -s "$keep/gbsim.png" ] || fail "gbsim drew no chart"
cat "$dir/sim.txt"
echo "autoplay test: gbsim ran $sim_games games in 2 processes"

# 5. The player's own play of the prize round on the built archives: the offer taken, or left
#    and the two best remembered cards picked by its clicks (a build with the tests only).
if [ -x "$bin/test_game_auto" ]; then
  GB_GAME_DATA="$build/run" "$bin/test_game_auto" --gtest_filter='AutoPrizeRoundAssets.*' >"$keep/prize-round.log" 2>&1 ||
    fail "the player's prize round: $(tail -20 "$keep/prize-round.log")"
  grep -q "^\[  PASSED  \] 1 test" "$keep/prize-round.log" ||
    fail "the player's prize round did not run: $(tail -5 "$keep/prize-round.log")"
  echo "autoplay test: the player takes and leaves offers and picks the cards it remembers"
fi
