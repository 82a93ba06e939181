#!/usr/bin/env python3
"""Checks the front end's screenshots for large areas of their pictures' colours (not exact
pixels): each screen has rectangles where most pixels must be of one colour family.
Usage: frontend_colours.py options=PNG rules=PNG table=PNG. Prints what it measured; exits 1 when
an area falls short."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "program"))
from png_stats import read_png  # noqa: E402


def night_sky(r, g, b):
    return b > r and b > g and 30 < b < 170 and r < 120


def navy_panel(r, g, b):
    return b > r + 20 and b > g + 20 and r < 90 and g < 90


def bright_green(r, g, b):
    return g > 150 and r < 150 and b < 150


def not_black(r, g, b):
    return r + g + b > 60


# screen -> [(what, (left, top, right, bottom), colour test, share of pixels required)]
AREAS = {
    "options": [("night sky around the moon", (300, 200, 420, 330), night_sky, 0.5),
                ("night sky left of the house", (200, 180, 560, 200), night_sky, 0.6)],
    "rules": [("the rules panel", (60, 80, 740, 360), navy_panel, 0.5),
              ("its green frame", (28, 150, 34, 350), bright_green, 0.6)],
    "table": [("the night sky behind the rows", (150, 150, 650, 400), night_sky, 0.6),
              ("the tombstones at the foot", (0, 500, 120, 600), not_black, 0.8)],
}


def share(path, box, test):
    width, height, channels, pixels = read_png(path)
    left, top, right, bottom = box
    hits = total = 0
    for y in range(top, min(bottom, height), 2):
        row = pixels[y]
        for x in range(left, min(right, width), 2):
            r, g, b = row[x * channels:x * channels + 3]
            hits += 1 if test(r, g, b) else 0
            total += 1
    return hits / max(total, 1)


def main():
    ok = True
    for argument in sys.argv[1:]:
        screen, path = argument.split("=", 1)
        for what, box, test, need in AREAS[screen]:
            got = share(path, box, test)
            print(f"{screen}: {what}: {got:.2f} of the area (need {need})")
            ok = ok and got >= need
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
