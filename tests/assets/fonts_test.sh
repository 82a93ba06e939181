#!/bin/bash
# Stages the shipped fonts and checks that each covers every character the game draws.
# $1: the build folder (unused: the fonts need no compiled code).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
/usr/bin/python3 "$here/fonts_check.py" --selftest
/usr/bin/python3 "$root/assets/fonts/build.py" --out "$scratch" >/dev/null
/usr/bin/python3 "$here/fonts_check.py" "$scratch" "$root"
