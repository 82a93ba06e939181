#!/bin/bash
# The game/engine boundary: nothing under game/ reaches a third-party or engine-internal
# header. First the checker must see the faults of a small fixture, then the game is checked.
# $1: the build folder (its compile_commands.json gives the game's compiler flags).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
check="/usr/bin/python3 $here/game_includes_check.py"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

mkdir -p "$tmp/bad" "$tmp/good"
printf '#include <AL/al.h>\n' > "$tmp/bad/sound.cpp"
printf '#include <irrlicht.h>\n' > "$tmp/bad/scene.h"
printf '#include "engine/video/IrrlichtInclude.h"\n' > "$tmp/bad/sneaky.cpp"
printf '#include "engine/video/Node3DInternal.h"\n' > "$tmp/bad/inner.cpp"
printf '#include "sound.cpp"\nint x;\n' > "$tmp/bad/through.cpp"
printf '#include "engine/assets/MediaLibrary.h"\n#include "engine/video/Node3D.h"\n' \
    > "$tmp/good/fine.cpp"

if $check "$build" "$tmp/bad" 2> "$tmp/bad.txt"; then
    echo "the checker passed a fixture full of faults" >&2
    exit 1
fi
for f in sound.cpp scene.h sneaky.cpp inner.cpp through.cpp; do
    grep -q "bad/$f:" "$tmp/bad.txt" || { echo "not caught: $f" >&2; cat "$tmp/bad.txt" >&2; exit 1; }
done
$check "$build" "$tmp/good"
$check "$build" "$root/game"
echo "game includes: clean"
