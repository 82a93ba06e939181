#!/usr/bin/python3
"""Fonts: the display font of the "HoboTTF" text objects, shipped inside data2.dpk.

The font comes from Debian's fonts-aenigma package (Plasma Drip BRK, freely redistributable;
see the licence copied beside the game). The question font "Arial" is not shipped: fontconfig
serves it with Liberation Sans (fonts-liberation2).

Usage: /usr/bin/python3 assets/fonts/build.py --out STAGE
"""
import argparse
import os
import shutil
import sys

FONT_FILE = "/usr/share/fonts/truetype/aenigma/plasdrip.ttf"
FONT_MEMBER = "plasdrip.ttf"
FONT_FAMILY = "Plasma Drip BRK"
LICENCE = "/usr/share/doc/fonts-aenigma/copyright"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="the staging folder")
    args = parser.parse_args()
    for path in (FONT_FILE, LICENCE):
        if not os.path.exists(path):
            sys.exit("fonts: %s is missing (install fonts-aenigma: make deps)" % path)
    data2 = os.path.join(args.out, "data2")
    licences = os.path.join(args.out, "disk", "licences")
    manifest = os.path.join(args.out, "manifest")
    for folder in (data2, licences, manifest):
        os.makedirs(folder, exist_ok=True)
    shutil.copyfile(FONT_FILE, os.path.join(data2, FONT_MEMBER))
    shutil.copyfile(LICENCE, os.path.join(licences, "fonts-aenigma.txt"))
    with open(os.path.join(manifest, "fonts.txt"), "w") as out:
        out.write("%s::%s\tfont\n" % (FONT_MEMBER, FONT_FAMILY))
        out.write("Arial\tfont\n")
    print("fonts: %s (%s), licence in licences/" % (FONT_MEMBER, FONT_FAMILY))


if __name__ == "__main__":
    main()
