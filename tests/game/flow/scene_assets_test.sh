#!/usr/bin/env bash
# The tests that need the shipped, encrypted archives (every suite named *Assets): builds the
# assets once (as the manifest test does) and runs those suites of each test program on them,
# with their screenshots in <build>/testrun/scene-shots. ctest leaves these suites out of its own
# list; here none of them may skip. The automatic player's suite runs in autoplay_test.sh.
set -euo pipefail
build="$(cd "$1" && pwd)"
root="$(cd "$(dirname "$0")/../../.." && pwd)"
make -C "$root" --no-print-directory assets BUILD="$build" >"$build/assets-build-scene.log" 2>&1 || {
  cat "$build/assets-build-scene.log"
  echo "scene assets test: the asset build failed"
  exit 1
}
shots="$build/testrun/scene-shots"
mkdir -p "$shots"
failed=0
for program in test_game_flow test_game_play; do
  work="$build/testrun/$program"
  log="$build/testrun/$program-assets.log"
  mkdir -p "$work"
  set +e
  (cd "$work" && GB_GAME_DATA="$build/run" GB_SHOTS="$shots" "$build/bin/$program" \
    --gtest_filter='*Assets.*' >"$log" 2>&1)
  status=$?
  set -e
  grep -v -e '^ERROR,' -e '^[[:space:]]*$' "$log" || true
  if [ "$status" -ne 0 ]; then
    echo "scene assets test: $program failed"
    failed=1
  fi
  # The tests must have run, not skipped for want of the assets.
  if grep -q '^\[  SKIPPED \]' "$log"; then
    echo "scene assets test: $program skipped some of its tests"
    failed=1
  fi
  if ! grep -q '^\[  PASSED  \] [1-9]' "$log"; then
    echo "scene assets test: $program ran none of its *Assets tests"
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "screenshots in $shots"
