#!/usr/bin/env python3
"""Checks the boundary between game and engine: no file under game/ reaches a third-party
header (Irrlicht, OpenAL, cairo, FreeType, fontconfig, mpg123, libmpeg2, FFmpeg, ODE,
libcrypto, zlib/minizip, X11, GL) or an engine-internal header, directly or through any header
it includes.

Every .cpp and .h under the checked folder is run through the compiler's dependency listing
(-M) with the game library's own flags, taken from the build's compile_commands.json, so what
counts is what the compiler really opens, not what the text looks like.

Usage: game_includes_check.py BUILD_DIR [FOLDER ...]   (default folder: <source>/game)
Exit status 0 when clean, 1 with one line per offending file and header on stderr.
"""
import json
import os
import re
import shlex
import subprocess
import sys

# Third-party headers, by the folder or file they live in (any multiarch include folder).
THIRD_PARTY = re.compile(
    r"/include/(?:[^/]+-linux-gnu/)?"
    r"(irrlicht/|AL/|cairo/|freetype2/|ft2build\.h|fontconfig/|mpg123\.h|fmt123\.h|mpeg2dec/"
    r"|libavcodec/|libavformat/|libavutil/|libswscale/|libswresample/|ode/|openssl/"
    r"|minizip/|zlib\.h|zconf\.h|X11/|GL/|EGL/|GLES)")
# Engine headers that only the engine includes.
INTERNAL = re.compile(r"/engine/.*(Internal\.h|IrrlichtInclude\.h)$")
# Names of third-party headers that may not even be on the game's include path.
THIRD_PARTY_NAMES = re.compile(
    r"^(irrlicht\.h|Irr\w*\.h|AL/|al\.h|alc\.h|cairo|ft2build\.h|freetype/|fontconfig/|mpg123\.h"
    r"|mpeg2dec/|mpeg2\.h|lib(avcodec|avformat|avutil|swscale|swresample)/|ode/|openssl/|unzip\.h"
    r"|zlib\.h|X11/|GL/)")


def game_flags(build_dir, source_root):
    """The compiler and flags of a game source, without its input and output."""
    with open(os.path.join(build_dir, "compile_commands.json")) as f:
        entries = json.load(f)
    game = os.path.join(source_root, "game") + os.sep
    for entry in entries:
        if entry["file"].startswith(game) and entry["file"].endswith(".cpp"):
            args = shlex.split(entry["command"])
            break
    else:
        sys.exit("game_includes_check: no game source in compile_commands.json")
    while args and os.path.basename(args[0]) == "ccache":
        args = args[1:]
    kept = []
    skip = False
    for a in args:
        if skip:
            skip = False
        elif a in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = a != "-c"
        elif a == entry["file"] or a.startswith("-fsanitize") or a in ("-MD", "-MMD"):
            pass
        else:
            kept.append(a)
    return kept


def dependencies(flags, path):
    """Headers the compiler opens for `path`, and those it could not find."""
    command = flags + ["-x", "c++", "-M", "-MG", path]
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode != 0:
        return None, run.stderr.strip().splitlines()[:3]
    text = run.stdout.replace("\\\n", " ")
    names = text.split(":", 1)[1].split() if ":" in text else []
    return [n for n in names if n != path], []


def check(flags, folders):
    faults = []
    for folder in folders:
        for dirpath, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h", ".hpp", ".inl")):
                    continue
                path = os.path.join(dirpath, name)
                deps, errors = dependencies(flags, path)
                if deps is None:
                    faults.append(f"{path}: cannot be read by the compiler: {' '.join(errors)}")
                    continue
                for dep in deps:
                    real = os.path.realpath(dep) if os.path.isabs(dep) else dep
                    if not os.path.isabs(dep):
                        if THIRD_PARTY_NAMES.match(dep):
                            faults.append(f"{path}: includes the third-party header {dep}")
                    elif THIRD_PARTY.search(real) or THIRD_PARTY.search(dep):
                        faults.append(f"{path}: reaches the third-party header {dep}")
                    elif INTERNAL.search(real):
                        faults.append(f"{path}: reaches the engine-internal header {dep}")
    return faults


def main():
    if len(sys.argv) < 2 or sys.argv[1] in ("-h", "--help"):
        print(__doc__)
        return 0 if len(sys.argv) >= 2 else 2
    build_dir = sys.argv[1]
    source_root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    folders = sys.argv[2:] or [os.path.join(source_root, "game")]
    faults = check(game_flags(build_dir, source_root), folders)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
