#!/usr/bin/env bash
# ThreadSanitizer run of the tests that drive the engine's threads. Game logic, sounds, light
# fades and asset loading run on the main thread alone; the one thread left is the video
# device's physics worker (every renderer device starts it; the physics tests switch it on and
# step bodies through it). The platform link's peers are processes, not threads.
#
# Usage: scripts/run-tsan.sh [build folder, default build-tsan]. Builds only the programs it runs.
set -euo pipefail
build=${1:-build-tsan}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ ! -f "$build/build.ninja" ]; then
  # -O1 and line tables only: a quick build that ThreadSanitizer still reads well.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS="-O1 -g1" \
    -DCMAKE_CXX_FLAGS="-O1 -g1" -DGB_TSAN=ON -DGB_TESTS=ON >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target test_engine_video

export ALSOFT_DRIVERS=null
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

# program, test filter
runs=(
  "test_engine_video" "HeadlessDevice.*:VideoDeviceKinds.*:Node3DPhysicsTest.*"
)
status=0
for ((i = 0; i < ${#runs[@]}; i += 2)); do
  program=${runs[i]}
  workdir="$root/$build/testrun/$program"
  mkdir -p "$workdir"
  echo "tsan: $program ${runs[i + 1]}"
  if ! (cd "$workdir" && GB_TEST_WORKDIR="$workdir" "$root/$build/bin/$program" \
      --gtest_filter="${runs[i + 1]}" --gtest_brief=1); then
    echo "tsan: $program failed" >&2
    status=1
  fi
done
exit $status
