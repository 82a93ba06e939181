#!/usr/bin/python3
"""Fonts: the display font of the "HoboTTF" text objects, shipped inside data2.dpk.

The face is Leckerli One from Debian's fonts-leckerli-one package (SIL Open Font License 1.1;
the licence is copied beside the game). It is a fat, upright-reading casual face that covers all
of Latin-1, the pound sign included, and stays legible down to the 24-pixel hint line. The
question font "Arial" is not shipped: fontconfig serves it with Liberation Sans
(fonts-liberation2).

Usage: /usr/bin/python3 assets/fonts/build.py --out STAGE
"""
import argparse
import os
import shutil
import sys

FONT_FILE = "/usr/share/fonts/truetype/leckerli-one/LeckerliOne-Regular.ttf"
FONT_MEMBER = "LeckerliOne-Regular.ttf"
FONT_FAMILY = "Leckerli One"
LICENCE = "/usr/share/doc/fonts-leckerli-one/copyright"
LICENCE_COPY = "fonts-leckerli-one.txt"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="the staging folder")
    args = parser.parse_args()
    for path in (FONT_FILE, LICENCE):
        if not os.path.exists(path):
            sys.exit("fonts: %s is missing (install fonts-leckerli-one: make deps)" % path)
    data2 = os.path.join(args.out, "data2")
    licences = os.path.join(args.out, "disk", "licences")
    manifest = os.path.join(args.out, "manifest")
    for folder in (data2, licences, manifest):
        os.makedirs(folder, exist_ok=True)
    # a font of an earlier build under another name would still be packed: clear it
    for old in os.listdir(data2):
        if old.lower().endswith((".ttf", ".otf")) and old != FONT_MEMBER:
            os.remove(os.path.join(data2, old))
    for old in os.listdir(licences):
        if old.startswith("fonts-") and old != LICENCE_COPY:
            os.remove(os.path.join(licences, old))
    shutil.copyfile(FONT_FILE, os.path.join(data2, FONT_MEMBER))
    shutil.copyfile(LICENCE, os.path.join(licences, LICENCE_COPY))
    with open(os.path.join(manifest, "fonts.txt"), "w") as out:
        out.write("%s::%s\tfont\n" % (FONT_MEMBER, FONT_FAMILY))
        out.write("Arial\tfont\n")
    print("fonts: %s (%s), licence in licences/" % (FONT_MEMBER, FONT_FAMILY))


if __name__ == "__main__":
    main()
