#!/usr/bin/env bash
# Runs every test of a build folder through CTest. Window tests need an X server: one Xvfb is
# started here on a free display number for the whole run and stopped at the end.
set -euo pipefail
build=${1:-build-test}

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT

if command -v Xvfb >/dev/null 2>&1; then
  for n in $(seq 90 140); do
    [ -e "/tmp/.X${n}-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    if kill -0 "$xvfb_pid" 2>/dev/null; then
      export GB_TEST_DISPLAY=":$n"
      break
    fi
    xvfb_pid=""
  done
fi
[ -n "${GB_TEST_DISPLAY:-}" ] && echo "tests: Xvfb on ${GB_TEST_DISPLAY}" || echo "tests: no Xvfb, window tests will skip"

# The tests never pick a sound card: OpenAL Soft gets its silent driver unless a test asks otherwise.
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Leak reports from the X and GL client libraries are not ours.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0}

ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
