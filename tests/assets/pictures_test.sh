#!/bin/bash
# Builds the game's pictures into a scratch stage and checks what the game relies on:
# bitmap-font glyphs inside their rectangles, a texture pack index the loader can
# read, every manifest picture present, the layout sizes, and byte-identical rebuilds.
# $1: the build folder (unused: the pictures need no compiled code).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

/usr/bin/python3 "$root/assets/pictures/build.py" --out "$scratch/a" >/dev/null
/usr/bin/python3 "$root/assets/pictures/build.py" --out "$scratch/b" >/dev/null
/usr/bin/python3 "$here/pictures_check.py" "$scratch/a"

# Same sources, same bytes.
if ! diff -r -q "$scratch/a" "$scratch/b"; then
  echo "FAIL: two picture builds differ" >&2
  exit 1
fi

# The contact sheet renders every manifest picture.
/usr/bin/python3 "$root/assets/pictures/contact_sheet.py" --stage "$scratch/a" --out "$scratch/sheet" >/dev/null
ls "$scratch/sheet"/contact-01.png >/dev/null
echo "pictures: all checks passed"
