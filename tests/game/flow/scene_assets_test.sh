#!/usr/bin/env bash
# The scene set-up from the shipped, encrypted archives: builds the assets (as the manifest test
# does) and runs the scene tests that need them, with screenshots of the loading screen and of the
# first frame after the set-up in <build>/testrun/scene-shots.
set -euo pipefail
build="$(cd "$1" && pwd)"
root="$(cd "$(dirname "$0")/../../.." && pwd)"
make -C "$root" --no-print-directory assets BUILD="$build" >"$build/assets-build-scene.log" 2>&1 || {
  cat "$build/assets-build-scene.log"
  echo "scene assets test: the asset build failed"
  exit 1
}
work="$build/testrun/test_game_flow"
shots="$build/testrun/scene-shots"
log="$build/testrun/scene-assets.log"
mkdir -p "$work" "$shots"
cd "$work"
set +e
GB_GAME_DATA="$build/run" GB_SHOTS="$shots" "$build/bin/test_game_flow" \
  --gtest_filter='SceneAssets*' >"$log" 2>&1
status=$?
set -e
grep -v -e '^ERROR,' -e '^[[:space:]]*$' "$log" || true
[ "$status" -eq 0 ] || exit 1
# The tests must have run, not skipped for want of the assets.
if grep -q 'SKIPPED' "$log"; then
  echo "scene assets test: the tests were skipped"
  exit 1
fi
echo "screenshots in $shots"
