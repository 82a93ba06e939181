#!/usr/bin/env bash
# A local demonstration of the back office: a server on SQLite, three cabinets whose records come
# from short automatic runs of the real game (pushed while they play), then the address and a
# login. Serves until stopped (Ctrl-C). Usage: demo.sh BUILD
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
bin="$build/bin"
demo="$build/fleet-demo"
export ALSOFT_DRIVERS=null
rm -rf "$demo"
mkdir -p "$demo"
cd "$demo"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

port=8080
if (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; then
  port=0  # taken: any free one
fi
password=$(head -c 12 /dev/urandom | base64 | tr -d '/+=' | cut -c1-16)
echo "$password" | "$bin/gbfleet" user add operator --db fleet.db 2>/dev/null
"$bin/gbfleet" serve --db fleet.db --listen "127.0.0.1:$port" >server.out 2>server.log &
pids+=($!)
for _ in $(seq 1 50); do grep -q serving server.out 2>/dev/null && break; sleep 0.1; done
address=$(sed -n 's/gbfleet: serving //p' server.out)
[ -n "$address" ] || { cat server.log; exit 1; }

seed=1
for cabinet in anchor-1 bell-2 crown-3; do
  "$bin/gbfleet" cabinet add "$cabinet" "The ${cabinet%-*} (demo)" --db fleet.db >"$cabinet.token" 2>/dev/null
  mkdir -p "$cabinet"
  for f in "$build/run"/*; do
    case "$(basename "$f")" in User.ini | variable | output | platform-sim*) ;; *) ln -s "$f" "$cabinet/" ;; esac
  done
  (cd "$cabinet" && "$bin/gravebeat" --driver headless --no-pictures --virtual-time \
    --platform-protocol 0 --seed "$seed" --autoplay "skill=0.$((seed + 4)),name=Demo$seed" \
    --games $((3 + seed * 2)) >run.log 2>&1 &
   game=$!
   while kill -0 $game 2>/dev/null; do
     "$bin/gbfleet" push --server "${address%/}" --cabinet "$cabinet" --token-file "../$cabinet.token" \
       --data variable --spool spool >>push.log 2>&1 || true
     sleep 1
   done
   "$bin/gbfleet" push --server "${address%/}" --cabinet "$cabinet" --token-file "../$cabinet.token" \
     --data variable --spool spool >>push.log 2>&1 || true) &
  pids+=($!)
  seed=$((seed + 1))
done
wait "${pids[@]:1}" 2>/dev/null || true
cat <<TEXT

The fleet's back office is running at $address
Sign in as: operator / $password
(database $demo/fleet.db; the cabinets' folders are beside it). Ctrl-C stops it.
TEXT
wait "${pids[0]}"
