#!/usr/bin/env bash
# The back office's load figures on SQLite and on a PostgreSQL server started here (in a
# temporary folder, as the postgres user, on a private port; stopped at the end).
# Usage: bench.sh BUILD
set -euo pipefail
bin="$(cd "$1" && pwd)/bin"
tmp=$(mktemp -d /tmp/gbfleet-bench-XXXXXX)
pg=/usr/lib/postgresql/15/bin
cleanup() {
  [ -d "$tmp/pg" ] && runuser -u postgres -- "$pg/pg_ctl" -D "$tmp/pg" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT
cabinets=${GB_FLEET_CABINETS:-1000}
pushes=${GB_FLEET_PUSHES:-20000}
clients=${GB_FLEET_CLIENTS:-8}
days=${GB_FLEET_DAYS:-365}

"$bin/fleet_load" push "$tmp/push.db" "$cabinets" "$pushes" "$clients"
"$bin/fleet_load" page "$tmp/page.db" "$cabinets" "$days"

if [ "$(id -u)" = 0 ] && [ -x "$pg/initdb" ]; then
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  chown postgres "$tmp"
  runuser -u postgres -- "$pg/initdb" -D "$tmp/pg" -A trust -U postgres >/dev/null
  runuser -u postgres -- "$pg/pg_ctl" -D "$tmp/pg" -w -l "$tmp/pg.log" \
    -o "-p $port -k $tmp -c listen_addresses=127.0.0.1" start >/dev/null
  url="postgresql://postgres@127.0.0.1:$port/postgres"
  "$bin/fleet_load" push "$url" "$cabinets" "$pushes" "$clients"
  "$bin/fleet_load" page "$url" "$cabinets" "$days"
else
  echo "PostgreSQL figures skipped: needs root and postgresql-15"
fi
