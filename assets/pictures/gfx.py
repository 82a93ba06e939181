"""Drawing kit shared by the picture generators: palette, outlined text, panels,
buttons, glows and the image writers (32-bit TGA, RGBA PNG, JPEG through ffmpeg)."""

import math
import struct
import subprocess
import zlib

import cairo
import numpy as np


def hexrgb(h, a=1.0):
    h = h.lstrip("#")
    return (int(h[0:2], 16) / 255.0, int(h[2:4], 16) / 255.0, int(h[4:6], 16) / 255.0, a)


SKY_TOP = hexrgb("#1B1440")
SKY_BOTTOM = hexrgb("#3A2A7A")
PANEL = hexrgb("#24184F", 0.9)
MOON = hexrgb("#F4E9B0")
ORANGE = hexrgb("#FF8A1F")
GREEN = hexrgb("#5CFF5C")
PINK = hexrgb("#FF4FB8")
YELLOW = hexrgb("#FFE14F")
BLUE = hexrgb("#4FC8FF")
RED = hexrgb("#E8283C")
STONE = hexrgb("#8A86A0")
OUTLINE = hexrgb("#120A20")
WHITE = (1.0, 1.0, 1.0, 1.0)

FONT = "DejaVu Sans"


def outline_width(size):
    """Outline width by the larger side of a shape, as the style guide sets it."""
    if size <= 128:
        return 3.0
    if size <= 256:
        return 4.0
    return 6.0


def new(w, h):
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    c = cairo.Context(s)
    c.set_line_join(cairo.LINE_JOIN_ROUND)
    c.set_line_cap(cairo.LINE_CAP_ROUND)
    return s, c


def rgba(c, col):
    c.set_source_rgba(*col)


def vgrad(c, x, y, w, h, top, bottom):
    g = cairo.LinearGradient(x, y, x, y + h)
    g.add_color_stop_rgba(0, *top)
    g.add_color_stop_rgba(1, *bottom)
    c.rectangle(x, y, w, h)
    c.set_source(g)
    c.fill()


def rrect(c, x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    c.new_sub_path()
    c.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    c.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    c.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    c.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    c.close_path()


def fill_stroke(c, fill, lw, stroke=OUTLINE, glow=None):
    """Fills and outlines the current path; an optional neon glow goes under it."""
    path = c.copy_path()
    if glow is not None:
        for k in (3.2, 2.2):
            c.append_path(path)
            c.set_source_rgba(glow[0], glow[1], glow[2], 0.22)
            c.set_line_width(lw * k)
            c.stroke()
        c.append_path(path)
    if fill is not None:
        if isinstance(fill, cairo.Pattern):
            c.set_source(fill)
        else:
            rgba(c, fill)
        c.fill_preserve()
    c.set_line_width(lw)
    rgba(c, stroke)
    c.stroke()


def text_path(c, text, size, bold=True):
    c.select_font_face(FONT, cairo.FONT_SLANT_NORMAL,
                       cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    c.set_font_size(size)
    c.new_path()
    c.move_to(0, 0)
    c.text_path(text)
    path = c.copy_path()
    x0, y0, x1, y1 = c.path_extents()
    c.new_path()
    return path, (x0, y0, x1, y1)


def text(c, s, cx, cy, size, fill=WHITE, stroke=OUTLINE, glow=None, maxw=None, lw=None):
    """Outlined text centred on (cx, cy) (ink box centre), shrunk to maxw if given."""
    path, (x0, y0, x1, y1) = text_path(c, s, size)
    scale = 1.0
    if maxw is not None and x1 - x0 > maxw:
        scale = maxw / (x1 - x0)
    c.save()
    c.translate(cx, cy)
    c.scale(scale, scale)
    c.translate(-(x0 + x1) / 2, -(y0 + y1) / 2)
    c.append_path(path)
    c.restore()
    w = lw if lw is not None else max(2.0, size * 0.12)
    if glow is not None:
        p2 = c.copy_path()
        for k in (3.0, 2.0):
            c.append_path(p2)
            c.set_source_rgba(glow[0], glow[1], glow[2], 0.25)
            c.set_line_width(w * k)
            c.stroke()
        c.append_path(p2)
    p = c.copy_path()
    rgba(c, stroke)
    c.set_line_width(w)
    c.stroke()
    c.append_path(p)
    if isinstance(fill, cairo.Pattern):
        c.set_source(fill)
    else:
        rgba(c, fill)
    c.fill()


def text_in_box(c, s, box, fill=WHITE, stroke=OUTLINE, margin=0.0, stretch=True, hmargin=0.0):
    """Draws s so that its ink including the outline lies inside box (l, t, r, b),
    keeping hmargin pixels free at the left and right."""
    l, t, r, b = box
    bw, bh = (r - l) - 2 * margin - 2 * hmargin, (b - t) - 2 * margin
    lw_rel = 0.09  # outline width relative to box height
    lw = min(bh * lw_rel, bw * 0.3)
    if s in "1." and bw < bh * 0.4:
        # too narrow for a typeset glyph: a plain bar for "1", a square dot at the
        # foot of the box for the full stop
        c.save()
        c.new_path()
        if s == "1":
            c.rectangle(l + lw / 2, t + lw / 2, bw - lw, bh - lw)
        else:
            c.rectangle(l + lw / 2, b - bw + lw / 2, bw - lw, bw - lw)
        c.set_line_width(lw)
        c.set_line_join(cairo.LINE_JOIN_MITER)
        p = c.copy_path()
        rgba(c, stroke)
        c.stroke()
        c.append_path(p)
        c.set_source(fill) if isinstance(fill, cairo.Pattern) else rgba(c, fill)
        c.fill()
        c.restore()
        return
    path, (x0, y0, x1, y1) = text_path(c, s, 100)
    iw, ih = bw - lw, bh - lw
    sy = ih / (y1 - y0)
    sx = min(sy * 1.15 if stretch else sy, iw / (x1 - x0))
    if not stretch:
        sy = min(sy, sx)
    c.save()
    c.new_path()
    c.rectangle(l, t, r - l, b - t)
    c.clip()
    c.save()
    c.translate((l + r) / 2, (t + b) / 2)
    c.scale(sx, sy)
    c.translate(-(x0 + x1) / 2, -(y0 + y1) / 2)
    c.append_path(path)
    c.restore()
    p = c.copy_path()
    rgba(c, stroke)
    c.set_line_width(lw)
    c.stroke()
    c.append_path(p)
    if isinstance(fill, cairo.Pattern):
        c.set_source(fill)
    else:
        rgba(c, fill)
    c.fill()
    c.restore()


def panel(c, x, y, w, h, rim=ORANGE, fill=PANEL, r=None, lw=None):
    lw = lw or outline_width(max(w, h))
    r = r if r is not None else min(w, h) * 0.18
    rrect(c, x + lw * 2, y + lw * 2, w - lw * 4, h - lw * 4, r)
    fill_stroke(c, fill, lw * 2.2, stroke=OUTLINE, glow=rim)
    rrect(c, x + lw * 2, y + lw * 2, w - lw * 4, h - lw * 4, r)
    rgba(c, rim)
    c.set_line_width(lw)
    c.stroke()


def button(c, w, h, label, col, textcol=WHITE, size=None):
    lw = outline_width(max(w, h))
    g = cairo.LinearGradient(0, 0, 0, h)
    g.add_color_stop_rgba(0, *lighten(col, 0.35))
    g.add_color_stop_rgba(0.5, *col)
    g.add_color_stop_rgba(1, *darken(col, 0.45))
    m = lw * 2.5
    rrect(c, m, m, w - 2 * m, h - 2 * m, (h - 2 * m) * 0.45)
    fill_stroke(c, g, lw * 1.4, glow=col)
    # highlight
    rrect(c, m + h * 0.12, m + lw, w - 2 * m - h * 0.24, (h - 2 * m) * 0.35, (h - 2 * m) * 0.17)
    c.set_source_rgba(1, 1, 1, 0.3)
    c.fill()
    text(c, label, w / 2, h / 2, size or (h - 2 * m) * 0.5, fill=textcol, maxw=w - 2 * m - h * 0.4)


def lighten(col, k):
    return tuple(col[i] + (1 - col[i]) * k for i in range(3)) + (col[3],)


def darken(col, k):
    return tuple(col[i] * (1 - k) for i in range(3)) + (col[3],)


def radial_glow(c, cx, cy, r, col, a0=1.0):
    g = cairo.RadialGradient(cx, cy, 0, cx, cy, r)
    g.add_color_stop_rgba(0, col[0], col[1], col[2], a0)
    g.add_color_stop_rgba(0.35, col[0], col[1], col[2], a0 * 0.6)
    g.add_color_stop_rgba(1, col[0], col[1], col[2], 0)
    c.arc(cx, cy, r, 0, 2 * math.pi)
    c.set_source(g)
    c.fill()


# ---------------------------------------------------------------- pixels and files


def to_rgba(surface):
    """Straight (not premultiplied) RGBA uint8 array of a cairo ARGB32 surface."""
    surface.flush()
    w, h = surface.get_width(), surface.get_height()
    buf = np.frombuffer(surface.get_data(), dtype=np.uint8).reshape(h, surface.get_stride())
    bgra = buf[:, : w * 4].reshape(h, w, 4).astype(np.uint32)
    a = bgra[:, :, 3]
    out = np.zeros((h, w, 4), dtype=np.uint8)
    safe = np.where(a == 0, 1, a)
    for dst, src in ((0, 2), (1, 1), (2, 0)):
        v = (bgra[:, :, src] * 255 + safe // 2) // safe
        out[:, :, dst] = np.where(a == 0, 0, np.minimum(v, 255))
    out[:, :, 3] = a
    return out


def binarise_alpha(rgba_arr):
    """For pictures the loader colour-keys instead of blending: every pixel becomes
    either opaque or fully transparent, so no half-see-through glow turns into a
    solid halo when the alpha channel is not used."""
    out = rgba_arr.copy()
    solid = out[:, :, 3] >= 128
    out[:, :, 3] = np.where(solid, 255, 0)
    out[~solid] = 0
    return out


def premultiply(rgba_arr):
    """For particle textures that may be blended additively: the colour fades to
    black where the picture fades out."""
    out = rgba_arr.copy()
    a = out[:, :, 3:4].astype(np.uint32)
    out[:, :, :3] = ((out[:, :, :3].astype(np.uint32) * a + 127) // 255).astype(np.uint8)
    return out


def write_tga(path, rgba_arr):
    """Uncompressed 32-bit true-colour TGA, bottom-left origin, 8 alpha bits."""
    h, w = rgba_arr.shape[:2]
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, w, h, 32, 0x08)
    bgra = rgba_arr[::-1][:, :, [2, 1, 0, 3]]
    with open(path, "wb") as f:
        f.write(header)
        f.write(np.ascontiguousarray(bgra).tobytes())


def read_tga(path):
    """Reads back the TGA files written here (tests and the contact sheet)."""
    with open(path, "rb") as f:
        data = f.read()
    idlen, cmap, kind = data[0], data[1], data[2]
    w, h = struct.unpack("<HH", data[12:16])
    bpp, desc = data[16], data[17]
    if kind != 2 or cmap != 0 or bpp != 32:
        raise ValueError("%s: not an uncompressed 32-bit TGA" % path)
    px = np.frombuffer(data[18 + idlen : 18 + idlen + w * h * 4], dtype=np.uint8).reshape(h, w, 4)
    if not desc & 0x20:
        px = px[::-1]
    return px[:, :, [2, 1, 0, 3]].copy()


def _chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def write_png(path, rgba_arr, key_transparent=True):
    """RGBA PNG. Fully transparent pixels carry magenta, so a loader that keys
    magenta instead of using the alpha channel still hides them."""
    arr = rgba_arr.copy()
    if key_transparent:
        clear = arr[:, :, 3] == 0
        arr[clear] = (255, 0, 255, 0)
    h, w = arr.shape[:2]
    raw = np.zeros((h, w * 4 + 1), dtype=np.uint8)
    raw[:, 1:] = arr.reshape(h, w * 4)
    body = zlib.compress(raw.tobytes(), 6)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)))
        f.write(_chunk(b"IDAT", body))
        f.write(_chunk(b"IEND", b""))


def read_png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG" % path)
    return struct.unpack(">II", head[16:24])


def read_png(path):
    """Reads the 8-bit RGBA, non-interlaced PNGs written here."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, w, h = 8, b"", 0, 0
    while pos < len(data):
        n = struct.unpack(">I", data[pos : pos + 4])[0]
        kind = data[pos + 4 : pos + 8]
        body = data[pos + 8 : pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
            if depth != 8 or ctype != 6:
                raise ValueError("%s: only RGBA8 PNG is read here" % path)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = np.frombuffer(zlib.decompress(idat), dtype=np.uint8).reshape(h, w * 4 + 1)
    out = np.zeros((h, w * 4), dtype=np.int32)
    prev = np.zeros(w * 4, dtype=np.int32)
    for y in range(h):
        f, line = raw[y, 0], raw[y, 1:].astype(np.int32)
        if f == 0:
            cur = line
        elif f == 2:
            cur = (line + prev) & 255
        else:
            cur = line.copy()
            for x in range(w * 4):
                a = cur[x - 4] if x >= 4 else 0
                b = prev[x]
                cc = prev[x - 4] if x >= 4 else 0
                if f == 1:
                    cur[x] = (line[x] + a) & 255
                elif f == 3:
                    cur[x] = (line[x] + (a + b) // 2) & 255
                else:
                    p = a + b - cc
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - cc)
                    pr = a if pa <= pb and pa <= pc else (b if pb <= pc else cc)
                    cur[x] = (line[x] + pr) & 255
        out[y] = cur
        prev = cur
    return out.astype(np.uint8).reshape(h, w, 4)


def write_jpg(path, rgba_arr, quality=3):
    """Baseline JPEG through ffmpeg (bit-exact flags keep the bytes stable)."""
    h, w = rgba_arr.shape[:2]
    rgb = np.ascontiguousarray(rgba_arr[:, :, :3])
    subprocess.run(
        ["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "%dx%d" % (w, h),
         "-i", "-", "-frames:v", "1", "-pix_fmt", "yuvj420p", "-q:v", str(quality),
         "-fflags", "+bitexact", "-flags", "+bitexact", "-map_metadata", "-1", path],
        input=rgb.tobytes(), check=True)
