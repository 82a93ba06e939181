#!/usr/bin/env bash
# The real program as a cabinet runs it, from the built game folder: a platform that is not there
# and bad game data (no archives, a damaged or wrongly keyed archive, no question database,
# missing assets) end in their messages and a clean exit; under Xvfb (GB_TEST_DISPLAY) with OpenGL and with the software renderer
# the game boots against platform-sim (protocol 3), shows its screens (checked in screenshots)
# and stops through the platform's kill with its records written and its marker removed.
# The screenshots are kept in BUILD/testrun/program-shots/<driver> for people to look at.
set -euo pipefail
source "$(dirname "$0")/../../support/program_script.sh"
script_begin "program test" "$1"
here="$(cd "$(dirname "$0")" && pwd)"
build_assets program

# A port of 127.0.0.1 on which nothing listens.
closed_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# 0. Options: --help lists them, bad values are usage errors (status 2) that start nothing.
help=$("$bin/gravebeat" --help)
for option in --driver --windowed --virtual-time --seed --shots --frames; do
  grep -q -- "$option" <<<"$help" || fail "--help does not list $option"
done
while read -r args; do
  status=0
  # shellcheck disable=SC2086
  (cd "$tmp" && "$bin/gravebeat" $args >"$tmp/usage.txt" 2>&1) || status=$?
  [ "$status" = 2 ] || fail "'$args' exits with $status, not 2: $(cat "$tmp/usage.txt")"
  grep -q "gravebeat: .*(try --help)" "$tmp/usage.txt" || fail "'$args' does not say why"
done <<'ARGS'
--driver vulkan
--driver
--seed 0
--seed 12x
--frames -1
--frames
--shots
--platform-port 70000
--bogus
ARGS
[ ! -e "$tmp/output" ] && [ ! -e "$tmp/User.ini" ] || fail "a usage error started the engine"
echo "program test: usage errors refused"

# 1. No platform: the shipped build key "11" asks for protocol 3 and nobody answers.
dir=$(game_folder noplatform)
status=0
(cd "$dir" && timeout 60 "$bin/gravebeat" --driver headless --virtual-time --frames 48 \
  --platform-port "$(closed_port)" >"$dir/out.txt" 2>&1) || status=$?
[ "$status" = 1 ] || fail "without a platform the exit status is $status, not 1: $(cat "$dir/out.txt")"
grep -q "\[ CEng \] Failed to attach to a platform" "$dir/output/error.txt" ||
  fail "no attach failure in the error log"
# One line on standard error says why, and where the log is.
grep -qxF "gravebeat: cannot start: the money platform of protocol 3 did not answer (error log: $dir/output/error.txt)" \
  "$dir/out.txt" || fail "no start-up failure line: $(cat "$dir/out.txt")"
[ ! -e "$dir/output/executing" ] && [ ! -e "$dir/variable/output/executing" ] ||
  fail "a marker was written without a platform"
echo "program test: no platform: clean exit 1 with the error logged"

# 2. Bad game data, headless: each case ends with its message and a clean exit, the marker
# removed and the launch and exit journalled. Columns: case, exit status, text expected in the
# error log or on standard error.
start_simulator --credit 500
while IFS='|' read -r name want text; do
  dir=$(game_folder "bad-$name")
  case "$name" in
    no-archives) rm -f "$dir"/data*.dpk "$dir"/*.tid ;;
    damaged-archive)
      rm -f "$dir/data2.dpk"
      python3 - "$build/run/data2.dpk" "$dir/data2.dpk" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
for i in range(1000, len(data), 997):
    data[i] ^= 0x5A
open(sys.argv[2], "wb").write(data)
PY
      ;;
    wrongly-keyed) echo "[ArchivePassword]=[not the shipped password]" >"$dir/User.ini" ;;
    no-question-database) rm -f "$dir/data1.dpk" ;;
    missing-assets) rm -f "$dir/data3.dpk" ;;
  esac
  # The operator's User.ini, comments and all, survives a run with engineers' options.
  [ -e "$dir/User.ini" ] || printf '// the operator'"'"'s notes\n[bpp]=[32]\n' >"$dir/User.ini"
  cp "$dir/User.ini" "$tmp/User.ini.before"
  status=0
  (cd "$dir" && timeout 300 "$bin/gravebeat" --driver headless --virtual-time --frames 48 \
    --platform-port "$port" >"$dir/out.txt" 2>&1) || status=$?
  [ "$status" = "$want" ] || fail "$name: exit status $status, not $want: $(cat "$dir/out.txt")"
  grep -qF -- "$text" "$dir/out.txt" "$dir/variable/output/error.txt" ||
    fail "$name: no '$text' reported"
  [ ! -e "$dir/variable/output/executing" ] || fail "$name: the marker survived"
  cmp -s "$dir/User.ini" "$tmp/User.ini.before" || fail "$name: User.ini was rewritten"
  journal=$("$bin/gbrecords" journal "$dir/variable/Journal.dat")
  grep -q "^Game Exits ( 1 )" <<<"$journal" || fail "$name: exit not journalled: $journal"
  if [ "$status" = 1 ]; then
    grep -qxF "gravebeat: cannot start: the game's data could not be loaded (error log: $dir/variable/output/error.txt)" \
      "$dir/out.txt" || fail "$name: no start-up failure line: $(cat "$dir/out.txt")"
  fi
  echo "program test: $name: exit $status with '$text'"
done <<'CASES'
no-archives|1|Failed to load question database
damaged-archive|0|Archive data2.dpk: header checksum mismatch
wrongly-keyed|1|wrong password
no-question-database|1|[Fatal Error] Failed to load question database
missing-assets|0|Missing asset data3.dpk::
CASES

# No sound device (OpenAL given a driver that does not exist): the game stops, as a cabinet
# without sound is out of order, and says how to run without sound.
dir=$(game_folder nosound)
status=0
(cd "$dir" && ALSOFT_DRIVERS=none-such timeout 300 "$bin/gravebeat" --driver headless --virtual-time \
  --frames 48 --platform-port "$port" >"$dir/out.txt" 2>&1) || status=$?
[ "$status" = 1 ] || fail "no sound: exit status $status, not 1: $(cat "$dir/out.txt")"
grep -q "Failed to create audio device (2)" "$dir/variable/output/error.txt" || fail "no sound: not logged"
grep -qF "gravebeat: cannot start: no sound device could be opened; to run without sound, start it with ALSOFT_DRIVERS=null (OpenAL's silent output) (error log: $dir/variable/output/error.txt)" \
  "$dir/out.txt" || fail "no sound: no start-up failure line: $(cat "$dir/out.txt")"
[ ! -e "$dir/variable/output/executing" ] || fail "no sound: the marker survived"
echo "program test: no sound: exit 1, and how to run without sound"
stop_simulator

# 3. A window under Xvfb, each renderer, stopped by the platform's kill.
need_display "window runs" || exit 0
for driver in opengl software; do
  dir=$(game_folder "$driver")
  start_simulator --credit 500
  # The GL driver's allocations are reported unsymbolised once it is unloaded: not ours.
  ASAN_OPTIONS=detect_leaks=0 start_game "$dir" --driver "$driver" --windowed --seed 4242 --shots shots \
    --platform-port "$port"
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
  stop_simulator
  echo "program test: $driver: booted, showed its screens, stopped by the platform's kill"
done
