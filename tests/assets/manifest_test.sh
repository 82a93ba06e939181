#!/usr/bin/env bash
# Every asset the game requests, from every manifest, loads through the engine's own loaders on
# the headless device, from the built archives: pictures with their sizes, models with their
# textures, sounds, videos with a frame. A missing or broken asset fails by name.
set -euo pipefail
build="$(cd "$1" && pwd)"
root="$(cd "$(dirname "$0")/../.." && pwd)"
make -C "$root" --no-print-directory assets BUILD="$build" >"$build/assets-build.log" 2>&1 || {
  cat "$build/assets-build.log"
  echo "manifest test: the asset build failed"
  exit 1
}
manifests=("$build"/assets-stage/manifest/*.txt)
args=()
for m in "${manifests[@]}"; do args+=(--check "$m"); done
cd "$build/run"
"$build/bin/gbview" --driver headless "${args[@]}" </dev/null
