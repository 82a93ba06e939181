#!/usr/bin/python3
"""Checks a staged picture build (see pictures_test.sh). Reads the files with its own
readers, so a fault in the generator's writers shows up here."""

import os
import struct
import sys
import zlib

import numpy as np

STAGE = sys.argv[1]
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA2 = os.path.join(STAGE, "data2")
failures = []


def fail(msg):
    failures.append(msg)


def read_tga(path):
    with open(path, "rb") as f:
        d = f.read()
    idlen, cmap, kind = d[0], d[1], d[2]
    w, h = struct.unpack("<HH", d[12:16])
    bpp, desc = d[16], d[17]
    if kind != 2 or cmap != 0 or bpp != 32 or desc & 0x0F != 8:
        raise ValueError("not an uncompressed 32-bit TGA with 8 alpha bits")
    need = 18 + idlen + w * h * 4
    if len(d) < need:
        raise ValueError("truncated TGA")
    px = np.frombuffer(d[18 + idlen : need], dtype=np.uint8).reshape(h, w, 4)
    if not desc & 0x20:  # stored bottom row first
        px = px[::-1]
    return px[:, :, [2, 1, 0, 3]]


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def read_png(path):
    with open(path, "rb") as f:
        d = f.read()
    if d[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat = 8, b""
    while pos < len(d):
        n = struct.unpack(">I", d[pos : pos + 4])[0]
        kind, body = d[pos + 4 : pos + 8], d[pos + 8 : pos + 8 + n]
        if zlib.crc32(kind + body) != struct.unpack(">I", d[pos + 8 + n : pos + 12 + n])[0]:
            raise ValueError("bad CRC in %r" % kind)
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, inter = struct.unpack(">IIBBBBB", body)
            if depth != 8 or ctype not in (2, 6) or inter:
                raise ValueError("unexpected PNG format")
            ch = 4 if ctype == 6 else 3
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = w * ch
    out = np.zeros((h, stride), dtype=np.uint8)
    prev = [0] * stride
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)]
        cur = list(line)
        if f != 0:
            for x in range(stride):
                a = cur[x - ch] if x >= ch else 0
                b = prev[x]
                c = prev[x - ch] if x >= ch else 0
                cur[x] = (line[x] + (a, b, (a + b) // 2, paeth(a, b, c))[f - 1]) & 255
        out[y] = cur
        prev = cur
    px = out.reshape(h, w, ch)
    if ch == 3:
        px = np.concatenate([px, np.full((h, w, 1), 255, np.uint8)], axis=2)
    return px


def jpeg_size(path):
    with open(path, "rb") as f:
        d = f.read()
    if d[:2] != b"\xff\xd8" or d[-2:] != b"\xff\xd9":
        raise ValueError("not a complete JPEG")
    i = 2
    while i < len(d):
        marker, n = d[i + 1], int.from_bytes(d[i + 2 : i + 4], "big")
        if marker in (0xC0, 0xC1, 0xC2):
            return int.from_bytes(d[i + 7 : i + 9], "big"), int.from_bytes(d[i + 5 : i + 7], "big")
        i += 2 + n
    raise ValueError("JPEG without a frame header")


def load(path):
    low = path.lower()
    if low.endswith(".tga"):
        return read_tga(path)
    if low.endswith(".png"):
        return read_png(path)
    raise ValueError("no pixel reader for %s" % path)


# ---- the texture pack index, read the way the game's loader reads it
with open(os.path.join(DATA2, "TexPack.tid"), "rb") as f:
    index = f.read().decode("latin-1")
lines = [ln for ln in index.replace("\r", "\n").split("\n") if ln.strip()]


def lookup(member):
    for ln in lines:
        if ln[: len(member)].lower() == member.lower():
            rest = ln[len(member) :]
            for sep in ",\t":
                rest = rest.replace(sep, " ")
            return rest.split()
    return None


pages = {}
placed = {}
for ln in lines:
    # name, then exactly ten fields: page, left, top, right, bottom, four decimals, rotated
    f = ln.split()
    if len(f) < 11:
        fail("pack line has too few fields: %r" % ln)
        continue
    name = " ".join(f[:-10])
    image, l, t, r, b = f[-10], int(f[-9]), int(f[-8]), int(f[-7]), int(f[-6])
    try:
        [float(v) for v in f[-5:-1]]
        rot = int(f[-1])
    except ValueError:
        fail("pack line has non-numeric fields: %r" % ln)
        continue
    if rot != 0:
        fail("%s: nothing is stored rotated, yet the line says %d" % (name, rot))
    if image not in pages:
        try:
            pages[image] = load(os.path.join(DATA2, image))
        except (OSError, ValueError) as e:
            fail("pack page %s: %s" % (image, e))
            continue
    ph, pw = pages[image].shape[:2]
    if not (0 <= l < r <= pw and 0 <= t < b <= ph):
        fail("%s: rectangle (%d,%d,%d,%d) outside its %dx%d page" % (name, l, t, r, b, pw, ph))
    if pw & (pw - 1) or ph & (ph - 1):
        fail("%s: page %s is %dx%d, not a power of two" % (name, image, pw, ph))
    for other, (oimg, ol, ot, orr, ob) in placed.items():
        if oimg == image and l < orr and ol < r and t < ob and ot < b:
            fail("%s overlaps %s on %s" % (name, other, image))
    placed[name] = (image, l, t, r, b)
    found = lookup(name)
    if found is None or found[:5] != f[-10:-5]:
        fail("%s: the loader's lookup finds another line first" % name)


def member(name):
    image, l, t, r, b = placed[name]
    return pages[image][t:b, l:r]


# ---- every manifest picture exists; sizes of what the screens lay out by
with open(os.path.join(STAGE, "manifest", "pictures.txt")) as f:
    manifest = [ln.rstrip("\n").split("\t") for ln in f if ln.strip()]
sizes = {}
for entry in manifest:
    if len(entry) != 2 or entry[1] != "image":
        fail("bad manifest line: %r" % (entry,))
        continue
    path = entry[0]
    if path.startswith("TexPack.tid>>"):
        name = path[len("TexPack.tid>>") :]
        if name not in placed:
            fail("%s: not in the texture pack" % path)
            continue
        _, l, t, r, b = placed[name]
        sizes[path] = (r - l, b - t)
    else:
        full = os.path.join(DATA2, path)
        try:
            if path.lower().endswith(".jpg"):
                sizes[path] = jpeg_size(full)
            else:
                px = load(full)
                sizes[path] = (px.shape[1], px.shape[0])
        except (OSError, ValueError) as e:
            fail("%s: %s" % (path, e))

# A few names from each screen the game loads; the full list is the manifest.
for must in ["TexPack.tid>>MENUS SCREEN BACKGROUND.png", "TexPack.tid>>Gravebeat loading screen.png",
             "TexPack.tid>>Q3 area-resize.png", "TexPack.tid>>4answerbar.png", "TexPack.tid>>cash_franky.png",
             "TexPack.tid>>ENTER.png", "TexPack.tid>>Bad-Luck-Panel.TGA", "TexPack.tid>>10.tga",
             "TexPack.tid>>thumb_2.tga", "START.png", "GRIMM -200.png", "FRANKIE.png", "clown.png", "SKILL.png",
             "framky.png", "medussa.png", "smoke.tga", "star_purple.png", "EvilFace.jpg", "givre057.jpg",
             "red-button.png", "green-button.png",
             "Bat-Splat-Bonus.png", "FORWARDARROW.png"]:
    if must not in sizes:
        fail("manifest lacks %s" % must)


def size(path):
    return sizes.get("TexPack.tid>>" + path, sizes.get(path, (0, 0)))


for bg in ["MENUS SCREEN BACKGROUND.png", "PRIZE ROUND SCREEN.png", "HIGH SCORE BACKGROUND.png",
           "Gravebeat loading screen.png"]:
    if size(bg) != (800, 600):
        fail("%s is %s, not 800x600" % (bg, size(bg)))
    elif member(bg)[:, :, 3].min() != 255:
        fail("%s has see-through pixels" % bg)
# cash cards stand in two columns 79 apart, rows 116 apart; the prize round's grid is 117 x 156
for kind in ["pumpkin", "blobby", "devil", "clown", "medusa", "ghosty", "vamp", "wolfy", "mummy", "franky"]:
    w, h = size("cash_%s.png" % kind)
    if not (40 <= w <= 79 and 60 <= h <= 116):
        fail("cash_%s.png is %dx%d: does not fit the card grid" % (kind, w, h))
for other in ("CardZero.png", "back of card.png"):
    if size(other) != size("cash_pumpkin.png"):
        fail("%s differs in size from the cash cards" % other)
# the name-entry keyboard: each next key at x + int(1.0625 * width), rows of 10, 9 and 9 keys
kw, kh = size("A.png")
rows = [(63, ["A.png"] * 10), (78, ["A.png"] * 9), (56, ["A.png"] * 7 + ["ARROW.png", "ENTER.png"])]
for x0, keys in rows:
    x = x0
    for k in keys[1:]:
        x += int(1.0625 * size(k)[0])
    if x + size(keys[-1])[0] / 2 > 800 or kh > 78:
        fail("the name-entry keyboard does not fit the screen")
for seg in ["START.png", "60.png", "GRIMM -100.png", "WOLFY.png"]:
    if size(seg) != (512, 512):
        fail("board segment %s is %s, not 512x512" % (seg, size(seg)))

# ---- bitmap fonts: glyph rectangles (left, top, right, bottom; right and bottom exclusive)
FONTS = {
    "numbers for bonus.tga": [(0, 0, 28, 33), (28, 0, 56, 33), (57, 0, 85, 33), (86, 0, 114, 33),
                              (115, 0, 143, 33), (144, 0, 172, 33), (173, 0, 201, 33), (202, 0, 230, 33),
                              (230, 0, 258, 33), (259, 0, 287, 33)],
    "numbers for skill stop.tga": [(10, 6, 35, 42), (64, 6, 74, 42), (105, 6, 129, 43), (152, 6, 174, 43),
                                   (196, 6, 221, 43), (245, 6, 268, 43), (291, 6, 315, 43), (339, 6, 363, 43),
                                   (385, 6, 409, 43), (424, 6, 457, 43)],
    "numbers for credit n bank.tga": [(6, 3, 23, 27), (44, 3, 49, 27), (70, 3, 86, 27), (104, 3, 118, 27),
                                      (134, 3, 151, 27), (167, 3, 182, 27), (198, 3, 215, 27),
                                      (230, 3, 247, 27), (263, 3, 278, 27), (294, 3, 310, 27),
                                      (332, 3, 338, 27), (359, 3, 375, 27)],
}
for name, rects in FONTS.items():
    if name not in placed:
        fail("font picture %s missing from the pack" % name)
        continue
    px = member(name)
    alpha = px[:, :, 3]
    inside = np.zeros(alpha.shape, dtype=bool)
    for i, (l, t, r, b) in enumerate(rects):
        if r > alpha.shape[1] or b > alpha.shape[0]:
            fail("%s: glyph %d rectangle lies outside the %dx%d picture" % (name, i, alpha.shape[1], alpha.shape[0]))
            continue
        inside[t:b, l:r] = True
        ink = alpha[t:b, l:r] > 128
        if ink.sum() < 0.12 * ink.size:
            fail("%s: glyph %d holds too little ink (%d of %d pixels)" % (name, i, ink.sum(), ink.size))
            continue
        rows_with_ink = np.nonzero(ink.any(axis=1))[0]
        if i != 10 and rows_with_ink[-1] - rows_with_ink[0] + 1 < 0.75 * (b - t):
            fail("%s: glyph %d does not use its rectangle's height" % (name, i))
    # digits of one width, each centred in its rectangle (a wider glyph runs into the next
    # number), and a "1" with a flag so it never reads as a lower-case l
    widths = {}
    for i, (l, t, r, b) in enumerate(rects[:10]):
        cols = np.nonzero((alpha[t:b, l:r] > 128).any(axis=0))[0]
        if not len(cols):
            continue
        if i != 1:
            widths[i] = cols[-1] - cols[0] + 1
        centre = l + (cols[0] + cols[-1] + 1) / 2.0
        if abs(centre - (l + r) / 2.0) > 1.5:
            fail("%s: digit %d is off the centre of its rectangle by %.1f px" % (name, i, centre - (l + r) / 2.0))
    if widths and max(widths.values()) - min(widths.values()) > 2:
        fail("%s: digit widths differ (%s)" % (name, widths))
    l, t, r, b = rects[1]
    row_w = (alpha[t:b, l:r] > 128).sum(axis=1)
    hgt = b - t
    if row_w[int(hgt * 0.1) : int(hgt * 0.4)].max() < 1.2 * np.median(row_w[int(hgt * 0.5) : int(hgt * 0.8)]):
        fail("%s: the 1 has no flag (a bare bar reads as l)" % name)
    stray = (alpha > 0) & ~inside
    if stray.any():
        ys, xs = np.nonzero(stray)
        fail("%s: ink outside the glyph rectangles, e.g. at (%d, %d)" % (name, xs[0], ys[0]))

# ---- the question panel: answer texts sit on opaque bars at the rows the round uses
TEXT_RECTS = [(72, 176, 440, 218), (68, 232, 445, 277), (66, 291, 449, 336)]
HIGHLIGHTS = [(42, 92, 301, 143), (35, 150, 306, 203), (30, 208, 312, 259)]
if "Q3 area-resize.png" in placed and "4answerbar.png" in placed:
    q3 = member("Q3 area-resize.png")
    if q3.shape[1] != 512 or q3.shape[0] < 328:
        fail("Q3 area-resize.png is %dx%d; the slab needs 512 wide and 328 high" % (q3.shape[1], q3.shape[0]))
    else:
        for i, (l, t, r, b) in enumerate(TEXT_RECTS):
            area = q3[t - 78 + 4 : b - 78 - 4, l + 4 : r - 4]  # panel drawn at y 78 of the slab
            if (area[:, :, 3] > 200).mean() < 0.95:
                fail("answer %d: no opaque bar behind its text" % i)
            # white text must read: the bar is dark
            if area[:, :, :3].mean() > 140:
                fail("answer %d: the bar is too light for white text" % i)
        for i, (l, t, r, b) in enumerate(HIGHLIGHTS):
            if (q3[t:b, l:r, 3] > 200).mean() < 0.6:
                fail("highlight source %d does not cover its bar" % i)
    bar = member("4answerbar.png")
    if bar.shape[1] != 512 or bar.shape[0] < 51:
        fail("4answerbar.png is %dx%d" % (bar.shape[1], bar.shape[0]))
    else:
        area = bar[350 - 344 + 4 : 395 - 344 - 4, 64 + 4 : 454 - 4]
        if (area[:, :, 3] > 200).mean() < 0.95:
            fail("answer 3: no opaque bar behind its text")

# ---- blended pictures fade out inside their border (a glow reaching the edge shows as a box
# over whatever is behind); only pictures whose subject is meant to run off the edge are exempt
FULL_BLEED = {"FOREGROUND.tga", "front with devil n pumpkin copy.tga", "trees1.tga", "trees2.tga",
              "lightning_1-small.tga", "lightning_3-small.tga", "flames.tga"} | set(FONTS)
blended = [n for n in placed if n.lower().endswith(".tga") and n not in FULL_BLEED]
for need in ["10.tga", "50p.tga", "5-50.tga", "GVB-MainTitle glow.tga", "bat_1.tga"]:
    if need not in blended:
        fail("%s: expected among the blended pictures checked for border alpha" % need)
for name in sorted(blended):
    a = member(name)[:, :, 3]
    edge = max(a[0].max(), a[-1].max(), a[:, 0].max(), a[:, -1].max())
    if edge > 0:
        fail("%s: alpha %d on its border (a glow or shape cut by the picture's edge)" % (name, edge))


# ---- scrolling backdrops tile: the left edge column continues the right one about as
# smoothly as any two neighbouring columns inside the picture
def seam(px):
    px = px.astype(np.int32)
    pm = np.concatenate([px[:, :, :3] * px[:, :, 3:4] // 255, px[:, :, 3:4]], axis=2)
    inner = np.abs(np.diff(pm, axis=1)).max(axis=2).mean()
    join = np.abs(pm[:, 0] - pm[:, -1]).max(axis=1).mean()
    return join, inner


for name in ["sky.png", "trees1.tga", "trees2.tga"]:
    if name in placed:
        join, inner = seam(member(name))
        if join > 2 * inner + 1:
            fail("%s does not tile: its edge columns differ by %.1f on average, neighbours inside by %.1f"
                 % (name, join, inner))

# ---- board pictures on the slab: each is laid onto the front face of the real segment model
# (its triangles and texture coordinates from the model generator); the orange frame must
# lie wholly on the face, clear of its tapered sides, and run round it unbroken
sys.path.insert(0, os.path.join(ROOT, "assets", "models"))
sys.dont_write_bytecode = True
import build as model_build  # noqa: E402

seg_mesh = model_build.make_segment()
front = [f for f in seg_mesh.faces if seg_mesh.normals[f[0]][2] < -0.5]


def face_mask(w, h):
    """Which picture pixels the segment's front face shows (by its triangles' uv coordinates)."""
    yy, xx = np.mgrid[0:h, 0:w]
    u, v = (xx + 0.5) / w, (yy + 0.5) / h
    shown = np.zeros((h, w), dtype=bool)
    for i0, i1, i2, _ in front:
        (u0, v0), (u1, v1), (u2, v2) = seg_mesh.uvs[i0], seg_mesh.uvs[i1], seg_mesh.uvs[i2]
        d = (v1 - v2) * (u0 - u2) + (u2 - u1) * (v0 - v2)
        a = ((v1 - v2) * (u - u2) + (u2 - u1) * (v - v2)) / d
        b = ((v2 - v0) * (u - u2) + (u0 - u2) * (v - v2)) / d
        shown |= (a >= 0) & (b >= 0) & (a + b <= 1)
    return shown


def frame_pixels(px):
    p = px.astype(np.int32)
    return (np.abs(p[:, :, 0] - 255) < 40) & (np.abs(p[:, :, 1] - 138) < 45) & (p[:, :, 2] < 90) & (p[:, :, 3] > 200)


segments = sorted(n for n, sz in sizes.items() if sz == (512, 512) and not n.startswith("TexPack.tid>>"))
if len(segments) < 33:
    fail("only %d board pictures of 512x512 found" % len(segments))
mask = face_mask(512, 512)
# keep 4 px clear of the face's edge: erode the mask
inner = mask.copy()
for _ in range(4):
    inner[1:-1, 1:-1] &= inner[:-2, 1:-1] & inner[2:, 1:-1] & inner[1:-1, :-2] & inner[1:-1, 2:]
inner[:4], inner[-4:], inner[:, :4], inner[:, -4:] = False, False, False, False
for name in segments:
    px = load(os.path.join(DATA2, name))
    frame = frame_pixels(px)
    off = frame & ~inner
    if off.any():
        ys, xs = np.nonzero(off)
        fail("%s: the frame is cut by the slab's side (e.g. at %d, %d)" % (name, xs[0], ys[0]))
    rows = range(40, 472, 8)
    broken = 0
    for y in rows:
        cols = np.nonzero(mask[y])[0]
        l, r = cols[0], cols[-1]
        if not frame[y, l : l + 48].any() or not frame[y, r - 47 : r + 1].any():
            broken += 1
    if broken > 1 or not frame[:48, 200:312].any(axis=0).all() or not frame[-48:, 200:312].any(axis=0).all():
        fail("%s: the frame does not run round the slab's face" % name)

# ---- bonus card faces fill the 4:5 card, their rounded corners left empty
for name in ["MOVE FORWARD.png", "MOVE BACKWARD.png", "ADD POINTS.png", "LOSE POINTS.png", "FORWARDARROW.png"]:
    if sizes.get(name) != (256, 320):
        fail("%s is %s; the card face is 256x320" % (name, sizes.get(name)))
        continue
    a = load(os.path.join(DATA2, name))[:, :, 3]
    if max(a[0, 0], a[0, -1], a[-1, 0], a[-1, -1], a[4, 4], a[-5, -5]) != 0 or a[160, 128] != 255:
        fail("%s: the card's rounded corners are not empty, or its middle is" % name)

# ---- the D badge of the fourth bar ends before answer 3's text rectangle (x 64 on)
if "4answerbar.png" in placed:
    bar = member("4answerbar.png").astype(np.int32)
    area = bar[14:44, 64:454]
    marks = frame_pixels(area) | ((area[:, :, :3] > 200).all(axis=2) & (area[:, :, 3] > 200))
    if marks.any():
        fail("4answerbar.png: the D badge reaches into answer 3's text rectangle (from x 64)")

# ---- TGA and alpha: sprites are see-through around their subject
for name in ["bat 1.tga", "stop neon arrow.tga", "party sign arrow.tga", "tick.tga"]:
    a = member(name)[:, :, 3]
    if a.min() != 0 or a.max() != 255:
        fail("%s: expected a transparent surround and an opaque subject" % name)
# Pack pictures named .png are colour-keyed by the loader: each pixel is opaque or clear,
# and every clear pixel is magenta on the page.
for name in ["cash_devil.png", "A.png", "Q3 area-resize.png", "back of card.png"]:
    px = member(name)
    a = px[:, :, 3]
    if not np.isin(a, (0, 255)).all():
        fail("%s: half-transparent pixels in a colour-keyed picture" % name)
    clear = a == 0
    if not clear.any() or not (px[clear][:, :3] == (255, 0, 255)).all():
        fail("%s: transparent pixels are not magenta" % name)
# Particle textures fade to black so additive blending shows no square.
for name in ["smoke.tga", "star_red.png"]:
    px = load(os.path.join(DATA2, name)).astype(int)
    if (px[:, :, :3] > px[:, :, 3:4] + 1).any():
        fail("%s: colour brighter than its alpha" % name)

if failures:
    for msg in failures:
        print("FAIL:", msg, file=sys.stderr)
    sys.exit(1)
print("pictures: %d manifest entries, %d pack members on %d pages checked" % (len(manifest), len(placed), len(pages)))
