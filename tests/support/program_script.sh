# What the shell tests of the real program share; sourced, never run. A test starts with
#   source "$(dirname "$0")/../../support/program_script.sh"
#   script_begin "autoplay test" "$1"
# and then has: $build, $root, $bin, $tmp (removed at exit), fail, build_assets, game_folder,
# start_simulator / stop_simulator (platform-sim on a free port, fed through descriptor 3),
# start_game / stop_game and need_display (an X display under Xvfb).
# At exit every process started through these helpers is stopped.

# script_begin NAME BUILD: NAME starts every message; BUILD is the build folder.
script_begin() {
  script_name=$1
  build="$(cd "$2" && pwd)"
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  bin="$build/bin"
  export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
  tmp=$(mktemp -d)
  sim_pid=""
  game_pid=""
  xvfb_pid=""
  trap script_cleanup EXIT
}

script_cleanup() {
  [ -n "$game_pid" ] && kill -9 "$game_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  exec 3>&- 2>/dev/null || true
  rm -rf "$tmp"
}

# A test may define on_fail to show what it knows (logs, error files) before the exit.
fail() {
  echo "$script_name: $*"
  if declare -F on_fail >/dev/null; then on_fail || true; fi
  exit 1
}

# Builds the game's assets into the build folder; the log is kept as assets-build-LOG.log.
build_assets() {
  local log="$build/assets-build-$1.log"
  make -C "$root" --no-print-directory assets BUILD="$build" >"$log" 2>&1 || {
    cat "$log"
    fail "the asset build failed"
  }
}

# game_folder NAME: a game folder of its own, $tmp/NAME: the built game's files, without anything
# a run left behind (settings, records, logs, the platform simulator).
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

# start_simulator [ARGS...]: platform-sim of protocol 3 on a free port ($port), its log in
# $tmp/sim.log, its commands ("coin 50", "state", "kill", "quit") written to descriptor 3.
start_simulator() {
  rm -f "$tmp/sim.ctl"
  mkfifo "$tmp/sim.ctl"
  exec 3<>"$tmp/sim.ctl"
  "$bin/platform-sim" --protocol 3 --port 0 "$@" <"$tmp/sim.ctl" >"$tmp/sim.log" 2>&1 &
  sim_pid=$!
  port=""
  for _ in $(seq 1 100); do
    grep -q "listening on" "$tmp/sim.log" && break
    sleep 0.1
  done
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$tmp/sim.log")
  [ -n "$port" ] || fail "platform-sim did not start: $(cat "$tmp/sim.log")"
}

# Asks the simulator to quit, then makes sure it has gone.
stop_simulator() {
  [ -n "$sim_pid" ] || return 0
  echo "quit" >&3 2>/dev/null || true
  for _ in $(seq 1 20); do
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=""
  exec 3>&-
}

# start_game DIR ARGS...: the game in DIR in the background ($game_pid), its output in DIR/out.txt.
start_game() {
  local dir=$1
  shift
  (cd "$dir" && exec "$bin/gravebeat" "$@" >>"$dir/out.txt" 2>&1) &
  game_pid=$!
}

# stop_game [SIGNAL]: ends the game started by start_game (TERM unless told) and reaps it.
stop_game() {
  [ -n "$game_pid" ] || return 0
  kill "-${1:-TERM}" "$game_pid" 2>/dev/null || true
  wait "$game_pid" 2>/dev/null || true
  game_pid=""
}

# need_display WHAT [own]: exports DISPLAY for a window. The test runner's Xvfb (GB_TEST_DISPLAY)
# is used when there is one and "own" is not given; otherwise an Xvfb of this test's own on a free
# display number, stopped at exit. Without either, says that WHAT is skipped and fails (the
# caller returns or exits 0).
need_display() {
  if [ -n "${GB_TEST_DISPLAY:-}" ] && [ "${2:-}" != own ]; then
    export DISPLAY="$GB_TEST_DISPLAY"
    return 0
  fi
  if command -v Xvfb >/dev/null 2>&1; then
    local n
    for n in $(seq 150 199); do
      [ -e "/tmp/.X${n}-lock" ] && continue
      Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
      xvfb_pid=$!
      for _ in $(seq 1 50); do
        [ -e "/tmp/.X11-unix/X$n" ] && break
        sleep 0.1
      done
      if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
        export DISPLAY=":$n" GB_TEST_DISPLAY=":$n"
        return 0
      fi
      kill "$xvfb_pid" 2>/dev/null || true
      xvfb_pid=""
    done
  fi
  echo "$script_name: no display, $1 skipped"
  return 1
}
