#!/usr/bin/python3
"""Contact sheet: every picture of the pictures manifest, labelled with its name.

    /usr/bin/python3 assets/pictures/contact_sheet.py --stage STAGE --out DIR

Reads STAGE/manifest/pictures.txt, resolves each entry in STAGE/data2 (pack members
through "TexPack.tid"), and writes DIR/contact-01.png, contact-02.png, ... Pictures are
shown on a checkerboard so transparency shows; each cell also gives the pixel size."""

import argparse
import os
import subprocess
import sys

import cairo
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import gfx  # noqa: E402
import texpack  # noqa: E402

PAGE_W, PAGE_H = 1600, 1200
COLS, ROWS = 6, 5
LABEL_H = 34


def load_image(path):
    low = path.lower()
    if low.endswith(".tga"):
        return gfx.read_tga(path)
    if low.endswith(".png"):
        s = cairo.ImageSurface.create_from_png(path)
        return gfx.to_rgba(s)
    if low.endswith(".jpg"):
        w, h = jpeg_size(path)
        raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgba", "-"],
                             check=True, capture_output=True).stdout
        return np.frombuffer(raw, dtype=np.uint8).reshape(h, w, 4).copy()
    raise ValueError("unknown picture type: %s" % path)


def jpeg_size(path):
    with open(path, "rb") as f:
        data = f.read()
    i = 2
    while i < len(data):
        marker, n = data[i + 1], int.from_bytes(data[i + 2 : i + 4], "big")
        if marker in (0xC0, 0xC1, 0xC2):
            return int.from_bytes(data[i + 7 : i + 9], "big"), int.from_bytes(data[i + 5 : i + 7], "big")
        i += 2 + n
    raise ValueError("%s: no frame header" % path)


class Resolver:
    def __init__(self, stage):
        self.data2 = os.path.join(stage, "data2")
        with open(os.path.join(self.data2, "TexPack.tid")) as f:
            self.index = f.read()
        self.pages = {}

    def picture(self, entry):
        """Pixels of one manifest entry (a pack path or a bare data2 member name)."""
        if ".tid>>" in entry.lower():
            member = entry[entry.lower().index(".tid>>") + 6 :]
            found = texpack.find_entry(self.index, member)
            if found is None:
                raise KeyError("%s: not in the texture pack" % member)
            page, l, t, r, b, _ = found
            if page not in self.pages:
                self.pages[page] = load_image(os.path.join(self.data2, page))
            return self.pages[page][t:b, l:r]
        return load_image(os.path.join(self.data2, entry))


def surface_of(arr):
    h, w = arr.shape[:2]
    a = arr[:, :, 3:4].astype(np.uint32)
    pre = (arr[:, :, :3].astype(np.uint32) * a + 127) // 255
    bgra = np.concatenate([pre[:, :, ::-1], a], axis=2).astype(np.uint8)
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    stride = s.get_stride()
    buf = np.frombuffer(s.get_data(), dtype=np.uint8).reshape(h, stride)
    buf[:, : w * 4] = bgra.reshape(h, w * 4)
    s.mark_dirty()
    return s


def checker(c, x, y, w, h):
    c.save()
    c.rectangle(x, y, w, h)
    c.clip()
    c.set_source_rgb(0.55, 0.55, 0.6)
    c.paint()
    c.set_source_rgb(0.75, 0.75, 0.8)
    step = 12
    for j in range(int(h // step) + 1):
        for i in range(int(w // step) + 1):
            if (i + j) % 2 == 0:
                c.rectangle(x + i * step, y + j * step, step, step)
    c.fill()
    c.restore()


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--stage", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    with open(os.path.join(args.stage, "manifest", "pictures.txt")) as f:
        entries = [ln.rstrip("\n").split("\t")[0] for ln in f if ln.strip()]
    os.makedirs(args.out, exist_ok=True)
    res = Resolver(args.stage)
    cw, ch = PAGE_W / COLS, PAGE_H / ROWS
    per_page = COLS * ROWS
    failures = 0
    pages = (len(entries) + per_page - 1) // per_page
    for p in range(pages):
        s = cairo.ImageSurface(cairo.FORMAT_RGB24, PAGE_W, PAGE_H)
        c = cairo.Context(s)
        c.set_source_rgb(0.12, 0.12, 0.14)
        c.paint()
        for k, entry in enumerate(entries[p * per_page : (p + 1) * per_page]):
            x, y = (k % COLS) * cw, (k // COLS) * ch
            bw, bh = cw - 12, ch - LABEL_H - 12
            checker(c, x + 6, y + 6, bw, bh)
            size = "missing"
            try:
                arr = res.picture(entry)
                ih, iw = arr.shape[:2]
                size = "%dx%d" % (iw, ih)
                img = surface_of(arr)
                sc = min(bw / iw, bh / ih, 4.0)
                c.save()
                c.translate(x + 6 + (bw - iw * sc) / 2, y + 6 + (bh - ih * sc) / 2)
                c.scale(sc, sc)
                c.set_source_surface(img, 0, 0)
                c.get_source().set_filter(cairo.FILTER_GOOD)
                c.paint()
                c.restore()
            except (OSError, ValueError, KeyError) as e:
                failures += 1
                print("contact sheet: %s: %s" % (entry, e), file=sys.stderr)
                c.set_source_rgb(0.9, 0.1, 0.1)
                c.rectangle(x + 6, y + 6, bw, bh)
                c.fill()
            c.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
            label = entry.replace("TexPack.tid>>", ">>")
            c.set_font_size(13)
            ext = c.text_extents(label)
            if ext.width > cw - 12:
                c.set_font_size(13 * (cw - 12) / ext.width)
            c.set_source_rgb(1, 1, 1)
            c.move_to(x + 6, y + ch - LABEL_H + 6)
            c.show_text(label)
            c.set_font_size(11)
            c.set_source_rgb(0.7, 0.8, 1)
            c.move_to(x + 6, y + ch - 8)
            c.show_text(size)
        s.write_to_png(os.path.join(args.out, "contact-%02d.png" % (p + 1)))
    print("contact sheet: %d pictures on %d pages in %s" % (len(entries), pages, args.out))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
