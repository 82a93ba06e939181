"""Texture pack writer and reader.

A pack is a text index, one line per member:

    <member name> <page image> <left> <top> <right> <bottom> <u0> <v0> <u1> <v1> <rotated>

Fields after the name are separated by spaces; right and bottom are exclusive, so the
member's size is (right - left) x (bottom - top). The four decimals are the rectangle in
texture coordinates (the loader ignores them). The game's loader reads the ten fields from
the end of the line, since member names may hold spaces. Pages are power-of-two images; members
named .png go onto PNG pages (colour-keyed by the loader), the others onto TGA pages
(their alpha channel is used). Nothing is stored rotated.
"""

import numpy as np

import gfx

PAGE = 1024
PAD = 2


def shelf_pack(sizes):
    """sizes: {name: (w, h)} -> ([(page, x, y)] by name, page count). Deterministic."""
    order = sorted(sizes, key=lambda n: (-sizes[n][1], -sizes[n][0], n))
    pages = []  # each: list of shelves [y, height, next_x]
    place = {}
    for name in order:
        w, h = sizes[name]
        if w + PAD > PAGE or h + PAD > PAGE:
            raise ValueError("%s: %dx%d does not fit a %d page" % (name, w, h, PAGE))
        done = False
        for pi, shelves in enumerate(pages):
            for sh in shelves:
                if h + PAD <= sh[1] and sh[2] + w + PAD <= PAGE:
                    place[name] = (pi, sh[2], sh[0])
                    sh[2] += w + PAD
                    done = True
                    break
            if done:
                break
            top = shelves[-1][0] + shelves[-1][1] if shelves else 0
            if top + h + PAD <= PAGE:
                shelves.append([top, h + PAD, w + PAD])
                place[name] = (pi, 0, top)
                done = True
                break
        if not done:
            pages.append([[0, h + PAD, w + PAD]])
            place[name] = (len(pages) - 1, 0, 0)
    return place, len(pages)


def build(images, stage_dir, prefix):
    """images: {member: rgba array}. Writes pages and returns the index lines."""
    lines = []
    groups = {"png": {}, "tga": {}}
    for name, arr in images.items():
        groups["png" if name.lower().endswith(".png") else "tga"][name] = arr
    for ext in ("tga", "png"):
        imgs = groups[ext]
        if not imgs:
            continue
        place, count = shelf_pack({n: (a.shape[1], a.shape[0]) for n, a in imgs.items()})
        canvases = [np.zeros((PAGE, PAGE, 4), dtype=np.uint8) for _ in range(count)]
        page_names = ["%s%d.%s" % (prefix, i + 1, ext) for i in range(count)]
        for name in sorted(imgs):
            arr = imgs[name]
            pi, x, y = place[name]
            h, w = arr.shape[:2]
            canvases[pi][y : y + h, x : x + w] = arr
            lines.append("%s %s %d %d %d %d %.6f %.6f %.6f %.6f 0" % (
                name, page_names[pi], x, y, x + w, y + h, x / PAGE, y / PAGE, (x + w) / PAGE, (y + h) / PAGE))
        for canvas, pname in zip(canvases, page_names):
            path = "%s/%s" % (stage_dir, pname)
            if ext == "tga":
                gfx.write_tga(path, canvas)
            else:
                gfx.write_png(path, canvas)
    return lines


SEPARATORS = " ,\t\r\n"


def find_entry(text, member):
    """Looks a member up the way the game's loader does: the first line that starts
    with the member name (case-insensitive over the name's length), then ten
    fields, the last ten of the line. Returns (image, l, t, r, b, rotated) or None."""
    for line in text.replace("\r", "\n").split("\n"):
        if len(line) >= len(member) and line[: len(member)].lower() == member.lower():
            rest = line[len(member) :]
            for sep in SEPARATORS[1:]:
                rest = rest.replace(sep, " ")
            f = rest.split()
            if len(f) < 10:
                return None
            f = f[-10:]
            return (f[0], int(f[1]), int(f[2]), int(f[3]), int(f[4]), int(f[9]))
    return None
