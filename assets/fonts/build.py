#!/usr/bin/python3
"""Fonts: the faces the game ships inside data2.dpk.

"HoboTTF", the display face, is Leckerli One from Debian's fonts-leckerli-one package (SIL Open
Font License 1.1): a fat, upright-reading casual face that covers all of Latin-1, the pound sign
included, and stays legible down to the 24-pixel hint line.

The question slab's narrow face is Roboto Condensed from Debian's fonts-roboto-unhinted package
(Apache License 2.0): a long question that would shrink below the readable size in the question
font is set in it instead, at the same letter height.

The question font "Arial" is not shipped: fontconfig serves it with Liberation Sans
(fonts-liberation2). Every licence is copied beside the game, in licences/.

Usage: /usr/bin/python3 assets/fonts/build.py --out STAGE
"""
import argparse
import os
import shutil
import sys

# (font file, member name in data2, family, Debian package, licence files to copy as
# (source, name in licences/))
FONTS = [
    ("/usr/share/fonts/truetype/leckerli-one/LeckerliOne-Regular.ttf", "LeckerliOne-Regular.ttf",
     "Leckerli One", "fonts-leckerli-one",
     [("/usr/share/doc/fonts-leckerli-one/copyright", "fonts-leckerli-one.txt")]),
    ("/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Regular.ttf",
     "RobotoCondensed-Regular.ttf", "Roboto Condensed", "fonts-roboto-unhinted",
     [("/usr/share/doc/fonts-roboto-unhinted/copyright", "fonts-roboto-unhinted.txt"),
      ("/usr/share/common-licenses/Apache-2.0", "fonts-roboto-unhinted-Apache-2.0.txt")]),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="the staging folder")
    args = parser.parse_args()
    for font, _, _, package, licences in FONTS:
        for path in [font] + [source for source, _ in licences]:
            if not os.path.exists(path):
                sys.exit("fonts: %s is missing (install %s: make deps)" % (path, package))
    data2 = os.path.join(args.out, "data2")
    licence_dir = os.path.join(args.out, "disk", "licences")
    manifest = os.path.join(args.out, "manifest")
    for folder in (data2, licence_dir, manifest):
        os.makedirs(folder, exist_ok=True)
    members = {member for _, member, _, _, _ in FONTS}
    copies = {copy for *_, licences in FONTS for _, copy in licences}
    # a font of an earlier build under another name would still be packed: clear it
    for old in os.listdir(data2):
        if old.lower().endswith((".ttf", ".otf")) and old not in members:
            os.remove(os.path.join(data2, old))
    for old in os.listdir(licence_dir):
        if old.startswith("fonts-") and old not in copies:
            os.remove(os.path.join(licence_dir, old))
    for font, member, _, _, licences in FONTS:
        shutil.copyfile(font, os.path.join(data2, member))
        for source, copy in licences:
            shutil.copyfile(source, os.path.join(licence_dir, copy))
    with open(os.path.join(manifest, "fonts.txt"), "w") as out:
        for _, member, family, _, _ in FONTS:
            out.write("%s::%s\tfont\n" % (member, family))
        out.write("Arial\tfont\n")
    print("fonts: %s, licences in licences/" %
          ", ".join("%s (%s)" % (member, family) for _, member, family, _, _ in FONTS))


if __name__ == "__main__":
    main()
