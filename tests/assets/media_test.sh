#!/bin/bash
# Builds the sounds and videos twice into a scratch folder and checks what came out:
# names, WAV headers, loop seams, levels, video sizes and frame counts, repeatability.
# $1 (the build folder) is not needed: the generators run from the source tree.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
py=/usr/bin/python3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$py" "$here/media_check.py" --selftest

for run in a b; do
    timeout 300 "$py" "$root/assets/sounds/build.py" --out "$tmp/$run"
    timeout 300 "$py" "$root/assets/videos/build.py" --out "$tmp/$run"
done
# A build over an existing staging folder gives the same files again.
timeout 300 "$py" "$root/assets/sounds/build.py" --out "$tmp/b" --only heartbeat.wav

"$py" "$here/media_check.py" "$tmp/a" "$tmp/b"
