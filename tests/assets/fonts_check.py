#!/usr/bin/python3
"""Checks that every font the game ships covers every character the game can draw with it.

Texts are 8-bit Latin-1, so any printable Latin-1 character can reach a text object (prize
offers with the pound sign, accented names typed or read back from the high-score table).
Characters written into the game's own sources as escapes or raw non-ASCII are checked too,
so a code outside Latin-1's printable range (a euro sign at 0x80, say) fails here by name.

    fonts_check.py STAGE SOURCE_ROOT
    fonts_check.py --selftest
"""
import os
import re
import subprocess
import sys

PRINTABLE_LATIN1 = set(range(0x20, 0x7F)) | set(range(0xA0, 0x100))
ESCAPE = re.compile(r"\\x([0-9A-Fa-f]{2})(?![0-9A-Fa-f])|\\([0-3][0-7]{2})")
STRING = re.compile(r'"(?:[^"\\\n]|\\.)*"')


def parse_charset(text):
    """fontconfig's charset listing ("20-7e a0-ff 131") as a set of code points."""
    out = set()
    for part in text.split():
        lo, _, hi = part.partition("-")
        out.update(range(int(lo, 16), int(hi or lo, 16) + 1))
    return out


def font_charset(path):
    res = subprocess.run(["fc-query", "--format", "%{charset}\n", path], capture_output=True,
                         text=True, check=False)
    if res.returncode != 0 or not res.stdout.strip():
        raise SystemExit("FAIL: %s is not a font fontconfig can read" % path)
    return parse_charset(res.stdout.splitlines()[0])


def source_characters(text):
    """Code points of the bytes written inside string literals (escapes and raw Latin-1/UTF-8)."""
    out = set()
    for lit in STRING.findall(text):
        for m in ESCAPE.finditer(lit):
            out.add(int(m.group(1), 16) if m.group(1) else int(m.group(2), 8))
        out.update(ord(ch) for ch in lit if ord(ch) >= 0x80)
    return out


def shipped_fonts(stage):
    """(file name, path) of every font member the manifests name."""
    fonts = []
    for name in sorted(os.listdir(os.path.join(stage, "manifest"))):
        with open(os.path.join(stage, "manifest", name), encoding="utf-8") as f:
            for line in f:
                entry, _, kind = line.rstrip("\n").partition("\t")
                if kind == "font" and "::" in entry:
                    member = entry.split("::", 1)[0]
                    fonts.append((member, os.path.join(stage, "data2", member)))
    return fonts


def describe(cp):
    return "U+%04X %r" % (cp, chr(cp))


def check(stage, root):
    needed = set(PRINTABLE_LATIN1)
    for folder, _, files in os.walk(os.path.join(root, "game")):
        for name in files:
            if name.endswith((".cpp", ".h")):
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                    needed |= {cp for cp in source_characters(f.read()) if cp >= 0x20}
    fonts = shipped_fonts(stage)
    if not fonts:
        raise SystemExit("FAIL: the manifests name no shipped font")
    failures = []
    for member, path in fonts:
        if not os.path.exists(path):
            failures.append("%s: named in a manifest but not staged" % member)
            continue
        missing = sorted(needed - font_charset(path))
        if missing:
            failures.append("%s lacks %d characters the game draws: %s" %
                            (member, len(missing), ", ".join(describe(cp) for cp in missing[:12])))
    for line in failures:
        print("FAIL: " + line)
    if failures:
        sys.exit(1)
    print("fonts: %d shipped fonts cover all %d characters" % (len(fonts), len(needed)))


def selftest():
    assert parse_charset("20-7e a0-ff 131") == set(range(0x20, 0x7F)) | set(range(0xA0, 0x100)) | {0x131}
    src = 'x = "\\xA3%d"; y = "caf\u00e9"; z = "\\243"; w = "\\x41"; // "\\x80" in a comment\n'
    got = source_characters(src)
    assert {0xA3, 0xE9, 0x41} <= got, got
    # a face with ASCII only (the old drip face's case) misses the pound sign
    assert 0xA3 in PRINTABLE_LATIN1 - parse_charset("20-7e c6 e6")
    print("fonts_check selftest: ok")


if __name__ == "__main__":
    if sys.argv[1:] == ["--selftest"]:
        selftest()
    elif len(sys.argv) == 3:
        check(sys.argv[1], sys.argv[2])
    else:
        raise SystemExit(__doc__)
