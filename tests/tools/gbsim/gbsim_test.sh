#!/usr/bin/env bash
# gbsim's command line: --help, usage errors (status 2, nothing started), a folder that is not a
# built game (status 1). Whole simulations run in tests/game/auto/autoplay_test.sh.
set -euo pipefail
bin="$(cd "$1" && pwd)/bin"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "gbsim test: $*"
  exit 1
}

help=$("$bin/gbsim" --help)
for option in --games --jobs --seed --autoplay --level --main --slush --json --plot; do
  grep -q -- "$option" <<<"$help" || fail "--help does not list $option"
done
while read -r args; do
  status=0
  # shellcheck disable=SC2086
  (cd "$tmp" && "$bin/gbsim" $args >"$tmp/out.txt" 2>&1) || status=$?
  [ "$status" = 2 ] || fail "'$args' exits with $status, not 2: $(cat "$tmp/out.txt")"
  grep -q "gbsim: .*(try --help)" "$tmp/out.txt" || fail "'$args' does not say why"
  [ "$(wc -l <"$tmp/out.txt")" = 1 ] || fail "'$args' says more than one line: $(cat "$tmp/out.txt")"
done <<'ARGS'
--games 5 --level 5
--games 5 --level -1
--games 5 --autoplay skill=2
--games 5 --autoplay bogus=1
--games 5 --autoplay offer=sometimes
--games 5 --main 1000001
--games 5 --slush -2e6
--games 5 --main nan
--games 5 --plot chart.jpg
--games 5 --plot png
--games 5 --plot .png
--jobs 2
--games 0
--games x
--games 5 --jobs 0
--games 5 --jobs 65
--games 5 --level 11
--games 5 --level 2 --main 100
--games 5 --main abc
--games 5 --json
--games 5 --bogus
ARGS
[ -z "$(ls -A "$tmp" | grep -v out.txt)" ] || fail "a usage error left files behind"
status=0
"$bin/gbsim" --games 1 --json "$tmp/no/such/folder/r.json" --game "$tmp" >"$tmp/out.txt" 2>&1 ||
  status=$?
[ "$status" = 1 ] || fail "an output in a missing folder exits with $status"
grep -q "cannot write .*no such folder" "$tmp/out.txt" || fail "no reason given: $(cat "$tmp/out.txt")"
status=0
"$bin/gbsim" --games 1 --game "$tmp" >"$tmp/out.txt" 2>&1 || status=$?
[ "$status" = 1 ] || fail "a folder without the game exits with $status"
grep -q "not a built game folder" "$tmp/out.txt" || fail "no reason given: $(cat "$tmp/out.txt")"
echo "gbsim test: usage errors refused, a folder without the game refused"
