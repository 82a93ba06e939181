"""Pictures that only the models use (their names appear nowhere but in the .x files), drawn with
cairo in the game's palette. Each function writes one file into the given folder."""

import math
import os
import random
import struct

import cairo

SKY_TOP = (0x1B, 0x14, 0x40)
SKY_BOTTOM = (0x3A, 0x2A, 0x7A)
PANEL = (0x24, 0x18, 0x4F)
MOON = (0xF4, 0xE9, 0xB0)
ORANGE = (0xFF, 0x8A, 0x1F)
GREEN = (0x5C, 0xFF, 0x5C)
PINK = (0xFF, 0x4F, 0xB8)
YELLOW = (0xFF, 0xE1, 0x4F)
BLUE = (0x4F, 0xC8, 0xFF)
STONE = (0x8A, 0x86, 0xA0)
OUTLINE = (0x12, 0x0A, 0x20)
WHITE = (0xFF, 0xFF, 0xFF)

FONT = "DejaVu Sans"


def rgb(c, a=1.0):
    return (c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, a)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def _surface(w, h):
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    return s, cairo.Context(s)


def _save_png(surface, folder, name):
    surface.write_to_png(os.path.join(folder, name))


def _save_tga(surface, folder, name):
    """Uncompressed 32-bit TGA with straight alpha, rows from the top."""
    surface.flush()
    w, h = surface.get_width(), surface.get_height()
    stride = surface.get_stride()
    data = bytes(surface.get_data())
    out = bytearray(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, w, h, 32, 0x28))
    for y in range(h):
        row = data[y * stride:y * stride + w * 4]
        for x in range(w):
            b, g, r, a = row[x * 4:x * 4 + 4]
            if 0 < a < 255:  # cairo keeps premultiplied colour
                r, g, b = (min(255, c * 255 // a) for c in (r, g, b))
            out += bytes((b, g, r, a))
    with open(os.path.join(folder, name), "wb") as fh:
        fh.write(out)


def _outlined_text(cr, text, cx, cy, size, fill, stroke_width, sx=1.0, sy=1.0):
    """Centred bold text with the dark outline stroke behind it; sx, sy stretch the glyphs."""
    cr.save()
    cr.translate(cx, cy)
    cr.scale(sx, sy)
    cr.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    cr.set_font_size(size)
    ext = cr.text_extents(text)
    cr.move_to(-ext.x_bearing - ext.width / 2, -ext.y_bearing - ext.height / 2)
    cr.text_path(text)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    cr.set_source_rgba(*rgb(OUTLINE))
    cr.set_line_width(stroke_width)
    cr.stroke_preserve()
    cr.set_source_rgba(*rgb(fill))
    cr.fill()
    cr.restore()
    cr.new_path()


def _rounded(cr, x, y, w, h, r):
    cr.new_sub_path()
    cr.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    cr.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    cr.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    cr.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    cr.close_path()


def segment_blank(folder, name):
    """Default face of a board segment (the game puts the segment's own picture there)."""
    s, cr = _surface(512, 512)
    cr.set_source_rgba(*rgb(PANEL))
    cr.paint()
    cr.set_source_rgba(*rgb(ORANGE))
    cr.set_line_width(24)
    cr.rectangle(12, 12, 488, 488)
    cr.stroke()
    _outlined_text(cr, "?", 256, 256, 220, STONE, 14, 0.6, 1.0)
    _save_png(s, folder, name)


def spindle_digits(folder, name, width, height):
    """The points drum's strip: the digits 0 to 9 from top to bottom, one tenth of the height
    each, upright; the glyphs are drawn tall because the drum shows a cell squashed in height.
    The first 8 columns are the orange rim that the drum's end caps use."""
    s, cr = _surface(width, height)
    grad = cairo.LinearGradient(0, 0, width, 0)
    grad.add_color_stop_rgba(0.0, *rgb(mix(PANEL, OUTLINE, 0.6)))
    grad.add_color_stop_rgba(0.5, *rgb(PANEL))
    grad.add_color_stop_rgba(1.0, *rgb(mix(PANEL, OUTLINE, 0.6)))
    cr.set_source(grad)
    cr.paint()
    cr.set_source_rgba(*rgb(ORANGE))
    cr.rectangle(0, 0, 8, height)
    cr.fill()
    cell = height / 10.0
    for d in range(10):
        _outlined_text(cr, str(d), width / 2.0 + 4, cell * (d + 0.5), cell * 0.7, WHITE,
                       cell * 0.07, 1.1, 1.5)
    _save_png(s, folder, name)


def board_centre(folder, name):
    """Atlas of the graveyard in the middle of the ring (quarters of a 512 x 512 picture):
    top-left grass, top-right chapel stone, bottom-left roof slates, bottom-right four cells:
    door, window, gravestone, dark stone."""
    rnd = random.Random(9)
    s, cr = _surface(512, 512)
    # Grass: dark night green with tufts.
    cr.set_source_rgba(*rgb((0x1E, 0x3A, 0x2A)))
    cr.rectangle(0, 0, 256, 256)
    cr.fill()
    for _ in range(260):
        x, y = rnd.uniform(4, 252), rnd.uniform(4, 252)
        cr.set_source_rgba(*rgb(mix((0x2E, 0x5A, 0x3A), GREEN, rnd.uniform(0, 0.25)), 0.8))
        cr.move_to(x, y)
        cr.line_to(x + rnd.uniform(-3, 3), y - rnd.uniform(4, 9))
        cr.set_line_width(2)
        cr.stroke()
    # Chapel stone: blocks with dark joints.
    cr.set_source_rgba(*rgb(STONE))
    cr.rectangle(256, 0, 256, 256)
    cr.fill()
    cr.set_source_rgba(*rgb(mix(STONE, OUTLINE, 0.55)))
    cr.set_line_width(3)
    for row in range(8):
        y = row * 32
        cr.move_to(256, y)
        cr.line_to(512, y)
        off = 0 if row % 2 == 0 else 32
        for x in range(256 + off, 512, 64):
            cr.move_to(x, y)
            cr.line_to(x, y + 32)
    cr.stroke()
    # Roof slates in night purple.
    cr.set_source_rgba(*rgb(mix(SKY_BOTTOM, OUTLINE, 0.35)))
    cr.rectangle(0, 256, 256, 256)
    cr.fill()
    cr.set_source_rgba(*rgb(OUTLINE))
    cr.set_line_width(3)
    for row in range(8):
        y = 256 + row * 32
        cr.move_to(0, y)
        cr.line_to(256, y)
        off = 0 if row % 2 == 0 else 16
        for x in range(off, 256, 32):
            cr.move_to(x, y)
            cr.line_to(x, y + 32)
    cr.stroke()
    # Door: arched wooden door.
    cr.set_source_rgba(*rgb(STONE))
    cr.rectangle(256, 256, 128, 128)
    cr.fill()
    cr.set_source_rgba(*rgb((0x5A, 0x34, 0x1E)))
    cr.move_to(276, 384)
    cr.line_to(276, 300)
    cr.arc(320, 300, 44, math.pi, 2 * math.pi)
    cr.line_to(364, 384)
    cr.close_path()
    cr.fill_preserve()
    cr.set_source_rgba(*rgb(OUTLINE))
    cr.set_line_width(4)
    cr.stroke()
    cr.set_source_rgba(*rgb(YELLOW))
    cr.arc(350, 344, 4, 0, 2 * math.pi)
    cr.fill()
    # Window: glowing orange lancet window.
    cr.set_source_rgba(*rgb(STONE))
    cr.rectangle(384, 256, 128, 128)
    cr.fill()
    cr.set_source_rgba(*rgb(ORANGE))
    cr.move_to(416, 372)
    cr.line_to(416, 300)
    cr.arc(448, 300, 32, math.pi, 2 * math.pi)
    cr.line_to(480, 372)
    cr.close_path()
    cr.fill_preserve()
    cr.set_source_rgba(*rgb(OUTLINE))
    cr.set_line_width(5)
    cr.stroke()
    cr.move_to(448, 270)
    cr.line_to(448, 372)
    cr.move_to(416, 320)
    cr.line_to(480, 320)
    cr.stroke()
    # Gravestone: pale stone with a cross.
    cr.set_source_rgba(*rgb(mix(STONE, WHITE, 0.25)))
    cr.rectangle(256, 384, 128, 128)
    cr.fill()
    cr.set_source_rgba(*rgb(mix(STONE, OUTLINE, 0.6)))
    cr.set_line_width(10)
    cr.move_to(320, 404)
    cr.line_to(320, 480)
    cr.move_to(292, 430)
    cr.line_to(348, 430)
    cr.stroke()
    # Dark stone for plinths and the tower top.
    cr.set_source_rgba(*rgb(mix(STONE, OUTLINE, 0.45)))
    cr.rectangle(384, 384, 128, 128)
    cr.fill()
    _save_png(s, folder, name)


def fence(folder, name):
    """Fence pickets: one panel per picture width (four pickets on two rails), transparent
    between the pickets. The pickets are broad so that they still read from far away."""
    w, h = 256, 128
    s, cr = _surface(w, h)
    iron = mix(OUTLINE, STONE, 0.35)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    for rail in (34, 96):
        cr.rectangle(0, rail, w, 14)
    cr.set_source_rgba(*rgb(iron))
    cr.fill()
    for i in range(4):
        x = 32 + i * 64
        cr.move_to(x - 12, h)
        cr.line_to(x - 12, 30)
        cr.line_to(x, 6)
        cr.line_to(x + 12, 30)
        cr.line_to(x + 12, h)
        cr.close_path()
        cr.set_source_rgba(*rgb(iron))
        cr.fill_preserve()
        cr.set_source_rgba(*rgb(OUTLINE))
        cr.set_line_width(3)
        cr.stroke()
        cr.set_source_rgba(*rgb(ORANGE))
        cr.arc(x, 26, 4, 0, 2 * math.pi)
        cr.fill()
    _save_tga(s, folder, name)


def gate(folder, name):
    """Graveyard gate: the left 192 columns are the iron leaf (transparent between the bars),
    the right 64 columns the opaque stone post."""
    w, h = 256, 256
    s, cr = _surface(w, h)
    iron = mix(OUTLINE, STONE, 0.3)
    cr.set_source_rgba(*rgb(iron))
    for rail in (40, 150, 236):
        cr.rectangle(0, rail, 192, 12)
    cr.rectangle(0, 0, 10, h)
    cr.rectangle(182, 0, 10, h)
    cr.fill()
    for i in range(6):
        x = 26 + i * 28
        cr.move_to(x - 4, h)
        cr.line_to(x - 4, 22)
        cr.line_to(x, 8)
        cr.line_to(x + 4, 22)
        cr.line_to(x + 4, h)
        cr.close_path()
        cr.fill()
    cr.set_source_rgba(*rgb(ORANGE))
    cr.set_line_width(5)
    cr.arc(96, 95, 34, 0, 2 * math.pi)
    cr.stroke()
    cr.set_source_rgba(*rgb(mix(STONE, OUTLINE, 0.2)))
    cr.rectangle(192, 0, 64, h)
    cr.fill()
    cr.set_source_rgba(*rgb(mix(STONE, OUTLINE, 0.6)))
    cr.set_line_width(3)
    for y in range(0, h, 32):
        cr.move_to(192, y)
        cr.line_to(256, y)
    cr.stroke()
    _save_tga(s, folder, name)


def tv_screen(folder, name):
    """The television's screen before a video is attached: a dark sky gradient with static."""
    rnd = random.Random(7)
    s, cr = _surface(256, 256)
    grad = cairo.LinearGradient(0, 0, 0, 256)
    grad.add_color_stop_rgba(0, *rgb(SKY_TOP))
    grad.add_color_stop_rgba(1, *rgb(SKY_BOTTOM))
    cr.set_source(grad)
    cr.paint()
    for _ in range(900):
        g = rnd.uniform(0.3, 1.0)
        cr.set_source_rgba(g, g, g, rnd.uniform(0.1, 0.35))
        cr.rectangle(rnd.randrange(256), rnd.randrange(256), rnd.choice((1, 2, 3)), 1)
        cr.fill()
    _outlined_text(cr, "GRAVEBEAT", 128, 128, 34, GREEN, 5)
    _save_png(s, folder, name)


def tv_cabinet(folder, name):
    """Television cabinet atlas: top half purple plastic, bottom-left dark frame, bottom-right
    two knobs on a panel (the cabinet's right-hand strip)."""
    s, cr = _surface(256, 256)
    body = mix(SKY_BOTTOM, PINK, 0.25)
    cr.set_source_rgba(*rgb(body))
    cr.rectangle(0, 0, 256, 128)
    cr.fill()
    cr.set_source_rgba(1, 1, 1, 0.18)
    cr.rectangle(8, 8, 240, 20)
    cr.fill()
    cr.set_source_rgba(*rgb(OUTLINE))
    cr.rectangle(0, 128, 128, 128)
    cr.fill()
    cr.set_source_rgba(*rgb(mix(body, OUTLINE, 0.3)))
    cr.rectangle(128, 128, 128, 128)
    cr.fill()
    for cy, col in ((164, ORANGE), (220, GREEN)):
        cr.arc(192, cy, 20, 0, 2 * math.pi)
        cr.set_source_rgba(*rgb(col))
        cr.fill_preserve()
        cr.set_source_rgba(*rgb(OUTLINE))
        cr.set_line_width(4)
        cr.stroke()
    _save_png(s, folder, name)


def torch_body(folder, name):
    """Torch lever: top half brass-orange metal, bottom half the glowing lamp glass."""
    s, cr = _surface(128, 128)
    grad = cairo.LinearGradient(0, 0, 128, 0)
    grad.add_color_stop_rgba(0, *rgb(mix(ORANGE, OUTLINE, 0.5)))
    grad.add_color_stop_rgba(0.5, *rgb(ORANGE))
    grad.add_color_stop_rgba(1, *rgb(mix(ORANGE, OUTLINE, 0.5)))
    cr.set_source(grad)
    cr.rectangle(0, 0, 128, 64)
    cr.fill()
    glass = cairo.RadialGradient(64, 96, 4, 64, 96, 64)
    glass.add_color_stop_rgba(0, *rgb(WHITE))
    glass.add_color_stop_rgba(0.5, *rgb(YELLOW))
    glass.add_color_stop_rgba(1, *rgb(ORANGE))
    cr.set_source(glass)
    cr.rectangle(0, 64, 128, 64)
    cr.fill()
    _save_png(s, folder, name)


def piece_blank(folder, name):
    """Default face of the bonus discs and cards (the games put their own pictures there)."""
    s, cr = _surface(256, 256)
    cr.set_source_rgba(*rgb(MOON))
    cr.paint()
    _outlined_text(cr, "?", 128, 128, 160, ORANGE, 12)
    _save_png(s, folder, name)


def piece_back(folder, name, w, h, round_shape):
    """Back of a bonus piece: night panel, neon rim, a pale moon with a question mark."""
    s, cr = _surface(w, h)
    cr.set_source_rgba(*rgb(PANEL))
    cr.paint()
    cr.set_source_rgba(*rgb(GREEN))
    cr.set_line_width(w * 0.06)
    if round_shape:
        cr.arc(w / 2, h / 2, w * 0.44, 0, 2 * math.pi)
    else:
        _rounded(cr, w * 0.06, w * 0.06, w * 0.88, h - w * 0.12, w * 0.08)
    cr.stroke()
    cr.set_source_rgba(*rgb(MOON))
    cr.arc(w / 2, h / 2, w * 0.26, 0, 2 * math.pi)
    cr.fill()
    _outlined_text(cr, "?", w / 2, h / 2, w * 0.38, ORANGE, w * 0.03)
    _save_png(s, folder, name)


def placeholder(folder, name, w, h):
    """A plain picture standing in for one that another asset area draws (tests only)."""
    s, cr = _surface(w, h)
    cr.set_source_rgba(*rgb(PINK))
    cr.paint()
    if name.lower().endswith(".tga"):
        _save_tga(s, folder, name)
    else:
        _save_png(s, folder, name)
