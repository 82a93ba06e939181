#!/bin/bash
# Our archives checked by an independent RAR extractor: node-unrar-js (the reference extractor
# compiled to WebAssembly), installed from npm into the build folder. Skips (exit 0, with a
# message) when node or npm is missing or the registry cannot be reached.
# Usage: unrar_js_test.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
dpkpack="$build/bin/dpkpack"
modules="$build/node-unrar"

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "SKIPPED: node or npm is not installed"
    exit 0
fi
if [ ! -d "$modules/node_modules/node-unrar-js" ]; then
    if ! timeout 300 npm install --silent --no-audit --no-fund --prefix "$modules" \
        node-unrar-js@2 >"$build/node-unrar-install.log" 2>&1; then
        echo "SKIPPED: npm could not install node-unrar-js (see $build/node-unrar-install.log)"
        exit 0
    fi
fi
export NODE_PATH="$modules/node_modules"

work=$(mktemp -d "$build/unrar-js.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -p src/Models
head -c 200000 /dev/urandom >src/Models/Big.bin
printf 'x' >src/One.txt
: >src/Empty.txt
head -c 4096 /dev/urandom >src/Models/Block.bin
printf 'Pass phrase 01234567' >pass

failures=0
check() {  # ARCHIVE PASSWORD EXPECTED
    local out
    out=$(node "$here/unrar_check.js" "$1" "$2" Models/Big.bin=src/Models/Big.bin \
        One.txt=src/One.txt Empty.txt=src/Empty.txt Models/Block.bin=src/Models/Block.bin)
    if [ "$out" != "$3" ]; then
        echo "FAIL: $1 with password '$2': expected '$3', got '$out'"
        failures=$((failures + 1))
    else
        echo "ok: $1 ('$2') -> $out"
    fi
}

"$dpkpack" create -C src plain.dpk Models One.txt Empty.txt || exit 1
"$dpkpack" create --password-file pass -C src enc.dpk Models One.txt Empty.txt || exit 1
"$dpkpack" create --password-file pass --encrypt-headers -C src hdr.dpk Models One.txt \
    Empty.txt || exit 1

check plain.dpk "" ok
check enc.dpk "Pass phrase 01234567" ok
check hdr.dpk "Pass phrase 01234567" ok
check enc.dpk "wrong" ERAR_BAD_PASSWORD
check hdr.dpk "wrong" ERAR_BAD_PASSWORD

# A changed byte inside Big.bin's encrypted data must fail its MAC there as well.
cp enc.dpk damaged.dpk
size=$(stat -c %s damaged.dpk)
# Flip every bit of the middle byte: writing a fixed value would change nothing when the byte
# already held it (the archive's salt differs run to run).
offset=$((size / 2))
byte=$(od -An -tu1 -j "$offset" -N1 damaged.dpk | tr -d ' ')
printf "\\$(printf '%03o' $((byte ^ 255)))" | dd of=damaged.dpk bs=1 seek="$offset" conv=notrunc status=none
check damaged.dpk "Pass phrase 01234567" ERAR_BAD_DATA

# Old-format (RAR 4.x) archives as our reader understands them, made by the reader's tests:
# the extractor must read the same bytes, which checks the AES-128 key derivation too.
mkdir old
if GB_OLD_RAR_FIXTURES="$work/old" "$build/bin/test_engine_assets" \
    --gtest_filter=OldFormatFixtures.ForTheIndependentCheck >old/log 2>&1; then
    out=$(cd old && node "$here/unrar_check.js" old.rar "old pass" Readme.txt=Readme.txt \
        Pictures/Face.tga=Pictures_Face.tga Sounds/Beat.wav=Sounds_Beat.wav Empty.bin=Empty.bin)
    if [ "$out" != ok ]; then
        echo "FAIL: old-format fixtures: $out"
        failures=$((failures + 1))
    else
        echo "ok: old-format fixtures -> $out"
    fi
else
    echo "FAIL: could not write the old-format fixtures (see test output)"
    cat old/log
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
