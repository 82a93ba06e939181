#!/usr/bin/python3
"""Draws every picture the game loads and stages them.

    /usr/bin/python3 assets/pictures/build.py --out STAGE

Writes STAGE/data2/ (bare-name pictures, "TexPack.tid" and its page images) and
STAGE/manifest/pictures.txt. Output is deterministic: same sources, same bytes."""

import argparse
import math
import os
import random
import sys

import cairo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import gfx  # noqa: E402
import monsters  # noqa: E402
import texpack  # noqa: E402
from gfx import (BLUE, GREEN, MOON, ORANGE, OUTLINE, PANEL, PINK, RED, SKY_BOTTOM, SKY_TOP,  # noqa: E402
                 STONE, WHITE, YELLOW, button, fill_stroke, hexrgb, new, panel, radial_glow,
                 rgba, rrect, text, text_in_box, text_path, vgrad)

W, H = 800, 600

# Glyph rectangles (left, top, right-exclusive, bottom-exclusive) of the bitmap fonts.
FONTS = {
    "numbers for bonus.tga": {
        "size": (288, 36), "chars": "0123456789", "fill": ORANGE,
        "rects": [(0, 0, 28, 33), (28, 0, 56, 33), (57, 0, 85, 33), (86, 0, 114, 33), (115, 0, 143, 33),
                  (144, 0, 172, 33), (173, 0, 201, 33), (202, 0, 230, 33), (230, 0, 258, 33),
                  (259, 0, 287, 33)]},
    "numbers for skill stop.tga": {
        "size": (460, 48), "chars": "0123456789", "fill": GREEN,
        "rects": [(10, 6, 35, 42), (64, 6, 74, 42), (105, 6, 129, 43), (152, 6, 174, 43), (196, 6, 221, 43),
                  (245, 6, 268, 43), (291, 6, 315, 43), (339, 6, 363, 43), (385, 6, 409, 43),
                  (424, 6, 457, 43)]},
    "numbers for credit n bank.tga": {
        "size": (380, 30), "chars": "0123456789.\u00a3", "fill": YELLOW,
        "rects": [(6, 3, 23, 27), (44, 3, 49, 27), (70, 3, 86, 27), (104, 3, 118, 27), (134, 3, 151, 27),
                  (167, 3, 182, 27), (198, 3, 215, 27), (230, 3, 247, 27), (263, 3, 278, 27),
                  (294, 3, 310, 27), (332, 3, 338, 27), (359, 3, 375, 27)]},
}

# Question panel: answer bars inside "Q3 area-resize.png" (panel coordinates; the
# panel is drawn at (0, 78) of the 512-wide slab texture) and the fourth bar.
Q3_SIZE = (512, 328)
Q3_BARS = [(42, 92, 301, 143), (35, 150, 306, 203), (30, 208, 312, 259)]
Q3_TEXT_X = [(72, 440), (68, 445), (66, 449)]
BAR4_SIZE = (512, 60)
BAR4_TEXT = (64, 6, 454, 51)  # (64, 350, 454, 395) on the slab, bar drawn at y 344

CASH_CARD = (76, 112)
KEY = (68, 70)
ENTER_KEY = (100, 70)

# Particle textures: their colour fades to black with their alpha (additive blending).
PARTICLES = {"smoke.tga", "star_red.png", "star_green.png", "star_purple.png", "star_blue.png",
             "star_yellow.png"}

TITLE_NAMES = ("GVB-MainTitle.tga", "GVB-MainTitle glow.tga")

# Blended (.tga) pictures whose subject is meant to reach the edge: the bitmap fonts, the
# full-screen foreground, the scrolling tree rows, bolts and flames that run off the screen.
# Every other blended picture fades to nothing at its border, so no glow ends in a hard line.
FULL_BLEED = {"FOREGROUND.tga", "front with devil n pumpkin copy.tga", "trees1.tga", "trees2.tga",
              "lightning_1-small.tga", "lightning_3-small.tga", "flames.tga"}

PRIZES = ["50p", "1", "1-50", "2", "2-50", "3", "3-50", "4", "4-50", "5", "5-50", "6", "6-50", "7", "7-50",
          "8", "8-50", "9", "9-50", "10"]

SEGMENTS = ["START.png", "PUMPKIN.png", "SKILL.png", "60.png", "GRIMM -200.png", "BLOBBY.png", "BONUS.png",
            "100.png", "120.png", "GRIMM -100.png", "DEVIL.png", "TORCHLIGHT.png", "140.png", "160.png",
            "clown.png", "180.png", "200.png", "MEDUSA.png", "220.png", "240.png", "GHOSTY.png", "260.png",
            "280.png", "VAMP.png", "300.png", "320.png", "WOLFY.png", "400.png", "MUMMY.png", "440.png",
            "460.png", "FRANKIE.png", "500.png"]
SEGMENT_MONSTER = {"PUMPKIN.png": "pumpkin", "BLOBBY.png": "blobby", "DEVIL.png": "devil", "clown.png": "clown",
                   "MEDUSA.png": "medusa", "GHOSTY.png": "ghosty", "VAMP.png": "vamp", "WOLFY.png": "wolfy",
                   "MUMMY.png": "mummy", "FRANKIE.png": "franky"}
DISC_MONSTERS = ["pumpkin (2).png", "blobby (2).png", "devil (2).png", "clown (2).png", "medussa.png",
                 "ghosty (2).png", "vamp test.png", "wolfy (2).png", "mummy (2).png", "framky.png"]


def rng(name):
    return random.Random(sum(ord(ch) * (i + 1) for i, ch in enumerate(name)))


# ---------------------------------------------------------------- scenery pieces


def night_sky(c, w, h, seed, stars=80):
    vgrad(c, 0, 0, w, h, SKY_TOP, SKY_BOTTOM)
    r = rng(seed)
    for _ in range(stars):
        x, y, s = r.uniform(0, w), r.uniform(0, h * 0.7), r.uniform(0.6, 2.0)
        c.arc(x, y, s, 0, 2 * math.pi)
        c.set_source_rgba(1, 1, 0.9, r.uniform(0.4, 0.9))
        c.fill()


def moon(c, cx, cy, r):
    radial_glow(c, cx, cy, r * 1.9, MOON, 0.35)
    c.arc(cx, cy, r, 0, 2 * math.pi)
    g = cairo.RadialGradient(cx - r * 0.3, cy - r * 0.3, r * 0.1, cx, cy, r)
    g.add_color_stop_rgba(0, 1, 0.98, 0.85, 1)
    g.add_color_stop_rgba(1, *MOON)
    fill_stroke(c, g, gfx.outline_width(r * 2))
    for dx, dy, k in ((0.3, -0.2, 0.18), (-0.25, 0.25, 0.13), (0.1, 0.4, 0.09), (-0.35, -0.3, 0.08)):
        c.arc(cx + dx * r, cy + dy * r, k * r, 0, 2 * math.pi)
        c.set_source_rgba(0.8, 0.74, 0.5, 0.5)
        c.fill()


def hills(c, w, h, y, col, seed, amp=30):
    r = rng(seed)
    c.move_to(0, h)
    c.line_to(0, y)
    n = 8
    for i in range(n):
        x0, x1 = w * i / n, w * (i + 1) / n
        c.curve_to(x0 + w / n / 3, y - r.uniform(0, amp), x1 - w / n / 3, y - r.uniform(0, amp), x1, y)
    c.line_to(w, h)
    c.close_path()
    rgba(c, col)
    c.fill()


def grave(c, x, y, w, h, label=None):
    c.move_to(x, y + h)
    c.line_to(x, y + w / 2)
    c.arc(x + w / 2, y + w / 2, w / 2, math.pi, 0)
    c.line_to(x + w, y + h)
    c.close_path()
    fill_stroke(c, STONE, gfx.outline_width(h))
    if label:
        text(c, label, x + w / 2, y + h * 0.5, w * 0.28, fill=hexrgb("#4A4660"), stroke=hexrgb("#4A4660"), lw=0.5)


def tree(c, x, base, h, col, seed):
    r = rng(seed)
    c.set_source_rgba(*col)

    def branch(x0, y0, ang, ln, wdt, depth):
        x1, y1 = x0 + math.cos(ang) * ln, y0 + math.sin(ang) * ln
        c.move_to(x0, y0)
        c.line_to(x1, y1)
        c.set_line_width(wdt)
        c.stroke()
        if depth > 0:
            for d in (-1, 1):
                branch(x1, y1, ang + d * r.uniform(0.3, 0.8), ln * r.uniform(0.55, 0.75), wdt * 0.6, depth - 1)

    branch(x, base, -math.pi / 2, h * 0.4, h * 0.08, 4)


def graveyard(c, w, h, seed, horizon=0.62, moon_at=(0.78, 0.22), moon_r=0.11):
    night_sky(c, w, h, seed)
    moon(c, w * moon_at[0], h * moon_at[1], h * moon_r)
    hills(c, w, h, h * horizon, hexrgb("#2A1E5C"), seed + "a", 40)
    hills(c, w, h, h * (horizon + 0.08), hexrgb("#1E1545"), seed + "b", 30)
    r = rng(seed + "g")
    for i in range(9):
        gw = r.uniform(0.04, 0.07) * w
        gx = w * i / 9 + r.uniform(0, w / 18)
        gy = h * (horizon + 0.12) + r.uniform(0, h * 0.12)
        grave(c, gx, gy, gw, gw * 1.4, "RIP" if i % 3 == 0 else None)
    hills(c, w, h, h * 0.93, hexrgb("#140D30"), seed + "c", 15)


def house(c, x, y, s):
    """Haunted house; (x, y) is the bottom-left corner. Its windows sit where the
    front end puts the four house lights."""
    dark = hexrgb("#140D30")
    c.rectangle(x, y - s * 0.7, s, s * 0.7)
    c.move_to(x - s * 0.1, y - s * 0.7)
    c.line_to(x + s * 0.5, y - s * 1.15)
    c.line_to(x + s * 1.1, y - s * 0.7)
    c.close_path()
    c.rectangle(x + s * 0.7, y - s * 1.25, s * 0.15, s * 0.4)
    fill_stroke(c, dark, 4)
    for wx, wy in HOUSE_WINDOWS:
        rrect(c, wx - 13, wy - 16, 26, 32, 6)
        fill_stroke(c, hexrgb("#3A2A10"), 3)
        c.move_to(wx, wy - 16)
        c.line_to(wx, wy + 16)
        c.move_to(wx - 13, wy)
        c.line_to(wx + 13, wy)
        rgba(c, OUTLINE)
        c.set_line_width(2)
        c.stroke()
    rrect(c, x + s * 0.42, y - s * 0.28, s * 0.18, s * 0.28, 8)
    fill_stroke(c, hexrgb("#2A1A10"), 3)


# Front-end house lights: pink, yellow, green, blue
HOUSE_WINDOWS = [(631, 135), (737, 180), (624, 186), (688, 215)]


# ---------------------------------------------------------------- picture painters
# Each painter takes (c, w, h) and draws the whole picture.


def p_fullscreen(title, sub=None, seed=None, panel_box=None):
    def paint(c, w, h):
        graveyard(c, w, h, seed or title)
        if panel_box:
            panel(c, *panel_box)
        if title:
            text(c, title, w / 2, 60, 52, fill=ORANGE, glow=ORANGE, maxw=w - 80)
        if sub:
            text(c, sub, w / 2, 112, 24, maxw=w - 80)
    return paint


def p_menu_background(c, w, h):
    graveyard(c, w, h, "menu", horizon=0.58, moon_at=(0.6, 0.45), moon_r=0.09)
    # the hill the house stands on, rising from the far hills behind the graves
    c.move_to(530, 380)
    c.curve_to(570, 300, 580, 246, 640, 242)
    c.curve_to(720, 238, 770, 250, 800, 262)
    c.line_to(800, 380)
    c.close_path()
    rgba(c, hexrgb("#1E1545"))
    c.fill()
    house(c, 596, 250, 170)
    # the party sign's post
    c.rectangle(86, 400, 12, 200)
    fill_stroke(c, hexrgb("#5A3A22"), 3)


def p_loading(c, w, h):
    graveyard(c, w, h, "loading")
    text(c, "GRAVEBEAT", w / 2, 190, 96, fill=ORANGE, glow=ORANGE)
    text(c, "LOADING...", w / 2, 290, 40, fill=GREEN, glow=GREEN)
    # the whole cast lines up along the bottom
    for i, kind in enumerate(monsters.ORDER):
        monsters.draw(c, kind, 44 + i * 79, 500 + (i % 2) * 30, 72)


def p_panel_with_title(title, col=ORANGE, text_box=None):
    def paint(c, w, h):
        panel(c, 0, 0, w, h, rim=col)
        text(c, title, w / 2, 44, 34, fill=col, maxw=w - 40)
    return paint


def p_instruction_panel(c, w, h):
    # shows instructions for the bonus games and the prize round under a row of
    # monsters peeking over its top; the text goes into (30, 86, 286, 166)
    panel(c, 0, 24, w, h - 24, rim=GREEN)
    for i, kind in enumerate(("pumpkin", "ghosty", "devil", "franky", "blobby")):
        monsters.draw(c, kind, 46 + i * 56, 46, 52)


def p_button(label, col, size=None):
    def paint(c, w, h):
        button(c, w, h, label, col, size=size)
    return paint


def p_label(label, col=WHITE, glow=ORANGE, size=None):
    def paint(c, w, h):
        text(c, label, w / 2, h / 2, size or h * 0.6, fill=col, glow=glow, maxw=w - 12)
    return paint


def p_counter_panel(label):
    def paint(c, w, h):
        rrect(c, 4, 16, w - 8, h - 20, 12)
        fill_stroke(c, hexrgb("#0C0720", 0.9), 3, glow=ORANGE)
        rrect(c, w / 2 - 44, 1, 88, 22, 8)
        fill_stroke(c, ORANGE, 3)
        text(c, label, w / 2, 12, 13, maxw=80, lw=2)
    return paint


def blur_alpha(alpha, radius):
    """A soft copy of an alpha mask (three box blurs approximate a Gaussian)."""
    import numpy as np
    out = alpha.astype(np.float64)
    k = max(1, int(radius))
    for _ in range(3):
        for axis in (0, 1):
            pad = [(0, 0), (0, 0)]
            pad[axis] = (k, k)
            p = np.pad(out, pad)
            cs = np.cumsum(p, axis=axis)
            cs = np.insert(cs, 0, 0, axis=axis)
            n = out.shape[axis]
            hi = np.take(cs, np.arange(2 * k + 1, 2 * k + 1 + n), axis=axis)
            lo = np.take(cs, np.arange(0, n), axis=axis)
            out = (hi - lo) / (2 * k + 1)
    return out


def paint_halo(c, w, h, mask, col, strength, radius):
    """Paints a soft halo of colour col round the ink of mask (an alpha array)."""
    import numpy as np
    soft = np.clip(blur_alpha(mask, radius) * strength, 0, 255).astype(np.uint32)
    px = np.zeros((h, w), dtype=np.uint32)
    r, g, b = (int(col[i] * 255) for i in range(3))
    px |= soft << 24
    px |= ((r * soft // 255) << 16) | ((g * soft // 255) << 8) | (b * soft // 255)
    data = bytearray(px.astype("<u4").tobytes())
    img = cairo.ImageSurface.create_for_data(data, cairo.FORMAT_ARGB32, w, h, w * 4)
    c.set_source_surface(img, 0, 0)
    c.paint()


def p_title(glow):
    """The title: orange letters with drips running from their feet, the drips part of the
    letters' own shape (one outline round both); the glowing frame adds a soft green halo."""
    def paint(c, w, h):
        import numpy as np
        size, cy = 92, h * 0.40
        path, (x0, y0, x1, y1) = text_path(c, "GRAVEBEAT", size)
        scale = min(1.0, (w - 60) / (x1 - x0))
        c.save()
        c.translate(w / 2, cy)
        c.scale(scale, scale)
        c.translate(-(x0 + x1) / 2, -(y0 + y1) / 2)
        c.append_path(path)
        c.restore()
        letters = c.copy_path()
        c.new_path()
        # where the letters' feet are: the lowest ink of each column
        ms, mc = new(w, h)
        mc.append_path(letters)
        mc.set_source_rgba(1, 1, 1, 1)
        mc.fill()
        ink = gfx.to_rgba(ms)[:, :, 3] > 128
        feet = np.where(ink.any(axis=0), h - 1 - np.argmax(ink[::-1], axis=0), -1)
        base = feet.max()
        r = rng("title")
        drips = []
        x = 40.0
        while x < w - 40:
            xi = int(x)
            if feet[xi - 4 : xi + 5].min() < base - 2:
                x += 3  # only from a flat foot, so each drip hangs from a letter
                continue
            drips.append((x, base - 8, r.uniform(12, 30), r.uniform(5, 7)))
            x += r.uniform(36, 60)
        dpaths = []
        for dx, dy, ln, rad in drips:
            c.move_to(dx - rad, dy)
            c.line_to(dx - rad * 0.8, dy + ln)
            c.arc_negative(dx, dy + ln, rad * 0.8, math.pi, 0)
            c.line_to(dx + rad, dy)
            c.close_path()
            dpaths.append(c.copy_path())
            c.new_path()
        g = cairo.LinearGradient(0, cy - 40, 0, base + 30)
        g.add_color_stop_rgba(0, *YELLOW)
        g.add_color_stop_rgba(0.7, *ORANGE)
        g.add_color_stop_rgba(1, *gfx.darken(ORANGE, 0.2))
        lw = 8
        # the halo follows the whole shape and fades out well inside the picture
        hs, hc = new(w, h)
        hc.set_line_width(lw)
        for p in [letters] + dpaths:
            hc.append_path(p)
            hc.set_source_rgba(1, 1, 1, 1)
            hc.fill_preserve()
            hc.stroke()
        mask = gfx.to_rgba(hs)[:, :, 3]
        if glow:
            paint_halo(c, w, h, mask, GREEN, 1.6, 7)
        else:
            paint_halo(c, w, h, mask, OUTLINE, 1.2, 3)
        for p in [letters] + dpaths:
            c.append_path(p)
            rgba(c, OUTLINE)
            c.set_line_width(lw)
            c.stroke()
        for p in [letters] + dpaths:
            c.append_path(p)
            c.set_source(g)
            c.fill()
        text(c, "THE MONSTER QUIZ", w / 2, h * 0.89, 20, fill=GREEN, maxw=w - 120, lw=3)
    return paint


def p_party_arrow(c, w, h):
    # a wooden arrow board rising to the right; its middle line runs through the
    # places where the front end puts the letters P, A, R, T and Y
    def mid(x):
        return 78 - 0.565 * (x - 56)

    c.move_to(10, mid(10) - 22)
    c.line_to(128, mid(128) - 22)
    c.line_to(128, mid(128) - 34)
    c.line_to(156, mid(156))
    c.line_to(128, mid(128) + 34)
    c.line_to(128, mid(128) + 22)
    c.line_to(10, mid(10) + 22)
    c.close_path()
    fill_stroke(c, hexrgb("#5A3A22"), 4, glow=PINK)
    for k in (-10, 10):
        c.move_to(16, mid(16) + k)
        c.line_to(124, mid(124) + k)
        c.set_source_rgba(0.25, 0.15, 0.08, 0.6)
        c.set_line_width(1.5)
        c.stroke()


def p_letter(ch, col):
    def paint(c, w, h):
        text(c, ch, w / 2, h / 2, h * 0.72, fill=col, glow=col, lw=2.5, maxw=w - 6)
    return paint


def p_light(col):
    def paint(c, w, h):
        radial_glow(c, w / 2, h / 2, w / 2, col, 0.9)
        c.arc(w / 2, h / 2, w * 0.12, 0, 2 * math.pi)
        c.set_source_rgba(1, 1, 1, 0.9)
        c.fill()
    return paint


def p_thumb(c, w, h):
    for k, a in ((0.46, 0.3), (0.34, 0.5), (0.22, 0.8)):
        c.arc(w / 2, h / 2, w * k, 0, 2 * math.pi)
        c.set_source_rgba(GREEN[0], GREEN[1], GREEN[2], a)
        c.set_line_width(4)
        c.stroke()


RULES_TEXT = [
    "Stop the flickering number to move round the board.",
    "Land on a square and answer its question in time.",
    "Collect monsters: each one carries a cash card.",
    "Helps: BAT passes, SKULL removes an answer,",
    "SNAKE gives you another try.",
    "Reach the target score, then ENTER PRIZE ROUND:",
    "follow your cards, take the offer or pick two!",
    "A wrong answer or a time-out ends the game.",
]


def p_rules_background(c, w, h):
    panel(c, 0, 0, w, h, rim=GREEN)
    # the title covers the top 55 pixels; the devil and the pumpkin stand over the
    # bottom corners, so the text keeps to the middle
    y = 84
    for line in RULES_TEXT:
        text(c, line, w / 2, y, 23, maxw=600, lw=3)
        y += 31


def p_front_devil_pumpkin(c, w, h):
    # graves along the bottom, the pumpkin on the left and the devil on the right,
    # sitting so that his seat covers the spot the rules screen lets players poke
    for i in range(7):
        grave(c, 4 + i * 34, h - 70, 30, 70)
        grave(c, w - 250 + i * 34, h - 40, 30, 40)
    monsters.draw(c, "pumpkin", 110, h - 95, 150)
    lw = gfx.outline_width(160)
    c.move_to(760, 262)
    c.curve_to(800, 242, 790, 182, 770, 162)
    c.line_to(785, 152)
    c.line_to(760, 147)
    c.line_to(765, 170)
    c.curve_to(780, 192, 785, 237, 752, 252)
    c.close_path()
    fill_stroke(c, RED, lw * 0.8)
    c.save()
    c.translate(704, 250)
    c.scale(62, 50)
    c.arc(0, 0, 1, 0, 2 * math.pi)
    c.restore()
    fill_stroke(c, gfx.darken(RED, 0.15), lw)
    monsters.draw(c, "devil", 704, 172, 140)


def p_flames(c, w, h):
    for k, col in ((1.0, RED), (0.75, ORANGE), (0.5, YELLOW)):
        c.move_to(w / 2 - w * 0.45 * k, h)
        c.curve_to(w / 2 - w * 0.5 * k, h - h * 0.5 * k, w / 2 - w * 0.1 * k, h - h * 0.6 * k, w / 2, h - h * k + 4)
        c.curve_to(w / 2 + w * 0.1 * k, h - h * 0.6 * k, w / 2 + w * 0.5 * k, h - h * 0.5 * k, w / 2 + w * 0.45 * k, h)
        c.close_path()
        fill_stroke(c, col, 3)


def p_sky(c, w, h):
    # drawn bright: the board tints it to grey and flashes it white
    vgrad(c, 0, 0, w, h, hexrgb("#3A2C8A"), hexrgb("#7A5AC8"))
    # the board scrolls it sideways: whatever crosses the right edge comes back in at the
    # left, so the picture tiles without a seam
    r = rng("sky")
    for _ in range(60):
        x, y, rad, a = r.uniform(0, w), r.uniform(0, h * 0.8), r.uniform(0.7, 1.8), r.uniform(0.5, 1)
        for ox in (-w, 0, w):
            c.new_sub_path()
            c.arc(x + ox, y, rad, 0, 2 * math.pi)
        c.set_source_rgba(1, 1, 0.9, a)
        c.fill()
    for i in range(5):
        cx, cy = r.uniform(0, w), r.uniform(h * 0.2, h * 0.7)
        for ox in (-w, 0, w):
            for j in range(4):
                c.new_sub_path()
                c.arc(cx + ox + j * 30, cy + (j % 2) * 6, 26, 0, 2 * math.pi)
        c.set_source_rgba(0.6, 0.55, 0.8, 0.25)
        c.fill()


def p_trees(seed):
    """A row of bare trees on a ground line; it tiles sideways (the board scrolls it): the
    ground meets itself at the edges and trees crossing an edge are drawn again there."""
    def paint(c, w, h):
        col = hexrgb("#0E0824")
        r = rng(seed)
        base = h * 0.75
        n = 8
        tops = [r.uniform(0, 20) for _ in range(n)]
        c.move_to(0, h)
        c.line_to(0, base)
        for i in range(n):
            x0, x1 = w * i / n, w * (i + 1) / n
            # each bump is symmetric and starts and ends flat, so the slopes meet at the joins
            c.curve_to(x0 + w / n / 3, base - tops[i], x1 - w / n / 3, base - tops[i], x1, base)
        c.line_to(w, h)
        c.close_path()
        rgba(c, col)
        c.fill()
        for i in range(7):
            x, th = w * (i + 0.5) / 7 + r.uniform(-30, 30), h * r.uniform(0.7, 1.0)
            for ox in (-w, 0, w):
                tree(c, x + ox, h * 0.85, th, col, seed + str(i))
    return paint


def p_lightning(seed):
    def paint(c, w, h):
        r = rng(seed)
        pts = [(w / 2, 0)]
        y = 0
        while y < h - 10:
            y += r.uniform(h * 0.06, h * 0.14)
            pts.append((w / 2 + r.uniform(-w * 0.35, w * 0.35), min(y, h - 4)))
        for lw, a in ((14, 0.2), (7, 0.5), (3, 1.0)):
            c.move_to(*pts[0])
            for p in pts[1:]:
                c.line_to(*p)
            c.set_line_width(lw)
            c.set_source_rgba(0.85, 0.9, 1, a)
            c.stroke()
    return paint


def bat_shape(c, w, h, flap, col=hexrgb("#2A1840")):
    cx, cy = w / 2, h / 2
    wy = -h * 0.35 * flap
    for sx in (-1, 1):
        c.move_to(cx, cy)
        c.curve_to(cx + sx * w * 0.2, cy + wy - h * 0.1, cx + sx * w * 0.35, cy + wy - h * 0.05, cx + sx * w * 0.47, cy + wy)
        c.curve_to(cx + sx * w * 0.4, cy + wy + h * 0.15, cx + sx * w * 0.32, cy + h * 0.15, cx + sx * w * 0.25, cy + h * 0.2)
        c.curve_to(cx + sx * w * 0.2, cy + h * 0.1, cx + sx * w * 0.12, cy + h * 0.2, cx, cy + h * 0.12)
        c.close_path()
        fill_stroke(c, col, gfx.outline_width(w) * 0.8)
    c.arc(cx, cy, h * 0.16, 0, 2 * math.pi)
    fill_stroke(c, col, 3)
    for sx in (-1, 1):
        c.arc(cx + sx * h * 0.06, cy - h * 0.03, h * 0.04, 0, 2 * math.pi)
        c.set_source_rgba(*YELLOW)
        c.fill()


def p_bat(flap):
    def paint(c, w, h):
        bat_shape(c, w, h, flap)
    return paint


# Where the in-game display draws each help's count over its icon (offset from the centre).
HELP_TEXT_OFFSET = {"snake": (-3, 4), "bat": (-3, -13), "skull": (0, -3)}
HELP_COLOUR = {"bat": BLUE, "skull": GREEN, "snake": ORANGE}


def count_badge(c, x, y, r, col):
    """The dark disc the help counts are drawn on."""
    c.arc(x, y, r, 0, 2 * math.pi)
    fill_stroke(c, hexrgb("#0C0720"), 3, stroke=col, glow=col)


def p_help_icon(kind, frame):
    """Help icons: the bat (pass), skull (remove answer), snake (try again), three frames.
    Each carries a dark badge where the display writes the number of helps left."""
    def paint(c, w, h):
        col = HELP_COLOUR[kind]
        k = (0.0, 0.5, 1.0)[frame]
        dx, dy = HELP_TEXT_OFFSET[kind]
        bx, by = w / 2 + dx, h / 2 + dy
        radial_glow(c, w / 2, h / 2, min(w, h) / 2 - 2, col, 0.25 + 0.2 * k)
        if kind == "bat":
            # wings beat from frame to frame; the badge is the bat's body
            # scaled so the raised wing tips stay inside the picture
            c.save()
            c.translate(w / 2, h / 2 + dy * 0.4)
            c.scale(0.86, 0.86)
            c.translate(-w / 2, -h / 2)
            bat_shape(c, w, h, 0.9 - 0.9 * k, col=hexrgb("#4A2A70"))
            c.restore()
            count_badge(c, bx, by, 24, col)
            for sx in (-1, 1):  # ears
                c.move_to(bx + sx * 8, by - 20)
                c.line_to(bx + sx * 15, by - 34)
                c.line_to(bx + sx * 19, by - 16)
                c.close_path()
                fill_stroke(c, hexrgb("#4A2A70"), 2.5)
        elif kind == "skull":
            # skull and crossbones: the bones cross behind the badge, the skull sits
            # on top of it and its jaw chatters
            bone = (0.95, 0.93, 0.85, 1)
            for sx in (-1, 1):
                c.move_to(bx - sx * 34, by + 40)
                c.line_to(bx + sx * 34, by - 16)
                c.set_line_width(13)
                rgba(c, OUTLINE)
                c.stroke_preserve()
                c.set_line_width(8)
                rgba(c, bone)
                c.stroke()
                for ex, ey in ((bx - sx * 34, by + 40), (bx + sx * 34, by - 16)):
                    for d in (-4, 4):
                        c.arc(ex + d, ey + d * sx * 0.8, 6, 0, 2 * math.pi)
                        fill_stroke(c, bone, 2)
            count_badge(c, bx, by, 24, col)
            sy = by - 36
            jaw = 3 * k
            rrect(c, bx - 9, sy + 7 + jaw, 18, 10, 3)
            fill_stroke(c, bone, 2.5)
            c.arc(bx, sy, 13, 0, 2 * math.pi)
            fill_stroke(c, bone, 2.5)
            for sx in (-1, 1):
                c.arc(bx + sx * 5, sy + 1, 3.5, 0, 2 * math.pi)
                rgba(c, OUTLINE)
                c.fill()
        else:
            # a snake coiled round the badge, its tongue flicking
            c.arc(bx, by, 33, 0.3 * math.pi, 2.2 * math.pi)
            path = c.copy_path()
            c.new_path()
            c.append_path(path)
            c.set_line_width(16)
            rgba(c, OUTLINE)
            c.stroke()
            c.append_path(path)
            c.set_line_width(11)
            c.set_source_rgba(0.3, 0.75, 0.3, 1)
            c.stroke()
            hx, hy = bx + 33 * math.cos(2.2 * math.pi), by + 33 * math.sin(2.2 * math.pi)
            c.save()
            c.translate(hx + 4, hy - 6)
            c.scale(1.3, 1.0)
            c.arc(0, 0, 10, 0, 2 * math.pi)
            c.restore()
            fill_stroke(c, (0.3, 0.75, 0.3, 1), 2.5)
            c.arc(hx + 8, hy - 10, 2.5, 0, 2 * math.pi)
            rgba(c, YELLOW)
            c.fill()
            c.move_to(hx + 16, hy - 4)
            c.line_to(hx + 22 + 8 * k, hy - 2)
            rgba(c, RED)
            c.set_line_width(2.5)
            c.stroke()
            count_badge(c, bx, by, 24, col)
    return paint


# The points drums as the game's camera sees them, in the overlay's own pixels (it is 160 x 110,
# centred at (241, 66)): the four drums of a row span x 31..127; the digit facing the player
# fills y 35..50 on the upper row (points scored) and 82..96 on the lower (points needed), and
# its neighbours on the drum start about 2 pixels beyond. Each window shows that one digit.
POINTS_WINDOW_X = (30, 130)
POINTS_WINDOWS = ((34.5, 51.5), (81.5, 97.5))


def p_points_overlay(c, w, h):
    # a panel over the two rows of number drums (points scored above, points needed below)
    # with one window a row, a digit high: the drums' other digits stay behind it; it stands
    # between the cash cards and the in-game logo
    x0, x1 = POINTS_WINDOW_X
    rrect(c, 3, 3, w - 6, h - 6, 14)
    for y0, y1 in POINTS_WINDOWS:
        c.rectangle(x0, y0, x1 - x0, y1 - y0)
    c.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    rgba(c, hexrgb("#24184F"))
    c.fill()
    c.set_fill_rule(cairo.FILL_RULE_WINDING)
    for (y0, y1), col in zip(POINTS_WINDOWS, (ORANGE, GREEN)):
        rrect(c, x0 - 2, y0 - 2, x1 - x0 + 4, y1 - y0 + 4, 3)
        rgba(c, col)
        c.set_line_width(2)
        c.stroke()
        y = (y0 + y1) / 2
        c.arc(x0 - 12, y, 3.5, 0, 2 * math.pi)
        c.arc(x1 + 12, y, 3.5, 0, 2 * math.pi)
        rgba(c, col)
        c.fill()
    c.move_to(12, (POINTS_WINDOWS[0][1] + POINTS_WINDOWS[1][0]) / 2)
    c.line_to(w - 12, (POINTS_WINDOWS[0][1] + POINTS_WINDOWS[1][0]) / 2)
    rgba(c, OUTLINE)
    c.set_line_width(3)
    c.stroke()
    rrect(c, 3, 3, w - 6, h - 6, 14)
    rgba(c, ORANGE)
    c.set_line_width(3)
    c.stroke()


def p_logo(label, col):
    def paint(c, w, h):
        rrect(c, 6, 6, w - 12, h - 12, 18)
        fill_stroke(c, hexrgb("#24184F", 0.85), 4, glow=col)
        text(c, label, w / 2, h / 2, h * 0.5, fill=col, glow=col, maxw=w - 36)
    return paint


def p_time_frame(c, w, h):
    # stands at (246, 549); the 184 x 18 bar centred at (256, 564) shows through
    # the window (local 34..218 x 36..54)
    rrect(c, 30, 32, 192, 26, 9)
    fill_stroke(c, hexrgb("#0C0720", 0.6), 3, glow=GREEN)
    text(c, "TIME", 62, 16, 22, fill=GREEN, lw=3)


def p_bar(col, vertical=False):
    def paint(c, w, h):
        g = cairo.LinearGradient(0, 0, w, 0) if vertical else cairo.LinearGradient(0, 0, 0, h)
        g.add_color_stop_rgba(0, *gfx.lighten(col, 0.5))
        g.add_color_stop_rgba(0.5, *col)
        g.add_color_stop_rgba(1, *gfx.darken(col, 0.4))
        c.rectangle(0, 0, w, h)
        c.set_source(g)
        c.fill()
        if not vertical:
            # the bar fills from the left as time runs out: it turns hot towards the end
            hot = cairo.LinearGradient(0, 0, w, 0)
            hot.add_color_stop_rgba(0, 1, 0.55, 0.1, 0)
            hot.add_color_stop_rgba(0.6, 1, 0.55, 0.1, 0.6)
            hot.add_color_stop_rgba(1, 0.91, 0.16, 0.24, 1)
            c.rectangle(0, 0, w, h)
            c.set_source(hot)
            c.fill()
    return paint


def p_time_frame2(c, w, h):
    # window for the vertical bar at (22..58, 35..435)
    rrect(c, 16, 29, 48, 412, 10)
    fill_stroke(c, hexrgb("#0C0720", 0.5), 3, glow=GREEN)
    text(c, "TIME", w / 2, 14, 22, fill=GREEN, lw=3, maxw=w - 8)


def p_stop_arrow(c, w, h):
    c.move_to(6, h * 0.3)
    c.line_to(w * 0.6, h * 0.3)
    c.line_to(w * 0.6, 6)
    c.line_to(w - 6, h / 2)
    c.line_to(w * 0.6, h - 6)
    c.line_to(w * 0.6, h * 0.7)
    c.line_to(6, h * 0.7)
    c.close_path()
    fill_stroke(c, RED, 4, glow=RED)
    text(c, "STOP", w * 0.45, h / 2, h * 0.3, maxw=w * 0.6)


def p_splat(c, w, h):
    r = rng("splat")
    c.move_to(w / 2 + w * 0.3, h / 2)
    for i in range(1, 25):
        a = 2 * math.pi * i / 24
        rr = w * (0.2 + (0.25 if i % 3 == 0 else r.uniform(0.05, 0.15)))
        c.line_to(w / 2 + math.cos(a) * rr, h / 2 + math.sin(a) * rr)
    c.close_path()
    fill_stroke(c, hexrgb("#7A1ACC"), 3)
    for _ in range(6):
        a = r.uniform(0, 2 * math.pi)
        c.arc(w / 2 + math.cos(a) * w * 0.42, h / 2 + math.sin(a) * h * 0.42, r.uniform(3, 7), 0, 2 * math.pi)
        rgba(c, hexrgb("#7A1ACC"))
        c.fill()


def p_mark(kind):
    def paint(c, w, h):
        lw = w * 0.16
        if kind == "tick":
            c.move_to(w * 0.15, h * 0.55)
            c.line_to(w * 0.4, h * 0.8)
            c.line_to(w * 0.85, h * 0.2)
            col = GREEN
        else:
            c.move_to(w * 0.2, h * 0.2)
            c.line_to(w * 0.8, h * 0.8)
            c.move_to(w * 0.8, h * 0.2)
            c.line_to(w * 0.2, h * 0.8)
            col = RED
        p = c.copy_path()
        c.set_line_width(lw + 8)
        rgba(c, OUTLINE)
        c.stroke()
        c.append_path(p)
        c.set_line_width(lw)
        rgba(c, col)
        c.stroke()
    return paint


def p_cash_card(kind, value):
    def paint(c, w, h):
        panel(c, 0, 0, w, h, rim=ORANGE, r=10, lw=2)
        vgrad(c, 7, 7, w - 14, h * 0.62, hexrgb("#3A2A7A"), hexrgb("#1B1440"))
        monsters.draw(c, kind, w / 2, h * 0.4, w * 0.66)
        text(c, "%dp" % value if value < 100 else "\u00a3%d.%02d" % (value // 100, value % 100), w / 2, h * 0.84,
             17, fill=YELLOW, maxw=w - 14, lw=3)
    return paint


def p_card_zero(c, w, h):
    # laid out as a cash card: where the monster would stand an empty grave, and "EMPTY" where
    # the amount would be, all in stone greys
    panel(c, 0, 0, w, h, rim=STONE, r=10, lw=2)
    vgrad(c, 7, 7, w - 14, h * 0.62, hexrgb("#2A2448"), hexrgb("#161228"))
    gw, gh = w * 0.42, h * 0.36
    gx, gy = (w - gw) / 2, h * 0.2
    c.new_path()
    c.move_to(gx, gy + gh)
    c.line_to(gx, gy + gw / 2)
    c.arc(gx + gw / 2, gy + gw / 2, gw / 2, math.pi, 2 * math.pi)
    c.line_to(gx + gw, gy + gh)
    c.close_path()
    fill_stroke(c, hexrgb("#6E6A86"), 2)
    text(c, "RIP", w / 2, gy + gh * 0.6, 11, fill=hexrgb("#3A3656"), lw=0.5)
    text(c, "EMPTY", w / 2, h * 0.84, 15, fill=STONE, maxw=w - 14, lw=3)


def p_card_back(c, w, h):
    panel(c, 0, 0, w, h, rim=GREEN, r=10, lw=2)
    text(c, "?", w / 2, h / 2, 52, fill=GREEN, glow=GREEN)


# The prize pictures are centred at x 297 over the congratulations video, whose titles stand
# at the screen's centre (x 400): the amount sits PRIZE_SHIFT to the right of the picture's
# centre, in a box PRIZE_BOX wide, and the picture is widened on the left to keep it centred.
PRIZE_SHIFT = 400 - 297
PRIZE_BOX = 320
PRIZE_W, PRIZE_H = PRIZE_BOX + 2 * PRIZE_SHIFT, 120


def p_prize(label):
    def paint(c, w, h):
        cx = w / 2 + PRIZE_SHIFT
        half = PRIZE_BOX / 2
        # an elliptical glow that has faded to nothing well inside the box: the picture is
        # shown over the congratulations video, where any edge shows as a box
        c.save()
        c.translate(cx, h / 2)
        c.scale(1.0, (h / 2 - 8) / (half - 8))
        radial_glow(c, 0, 0, half - 8, YELLOW, 0.5)
        c.restore()
        g = cairo.LinearGradient(0, 0, 0, h)
        g.add_color_stop_rgba(0, *YELLOW)
        g.add_color_stop_rgba(1, *ORANGE)
        text(c, label, cx, h / 2, h * 0.5, fill=g, glow=ORANGE, maxw=PRIZE_BOX - 56, lw=6)
    return paint


def p_q3(c, w, h):
    # the question board: a frame with the question window and three answer bars
    rrect(c, 20, 4, w - 40, h - 8, 26)
    fill_stroke(c, hexrgb("#24184F", 0.92), 5, glow=ORANGE)
    rrect(c, 66, 8, 380, 72, 12)
    fill_stroke(c, hexrgb("#0C0720", 0.85), 3)
    for i, (l, t, r, b) in enumerate(Q3_BARS):
        tl, tr = Q3_TEXT_X[i]
        answer_bar(c, min(l, tl - 10), t, max(r, tr + 10), b, "ABC"[i])


def answer_bar(c, l, t, r, b, letter):
    g = cairo.LinearGradient(0, t, 0, b)
    g.add_color_stop_rgba(0, *hexrgb("#5A3AB0"))
    g.add_color_stop_rgba(1, *hexrgb("#2A1A60"))
    rrect(c, l, t + 2, r - l, b - t - 4, (b - t) * 0.45)
    fill_stroke(c, g, 3, stroke=ORANGE)
    c.arc(l + 2, (t + b) / 2, (b - t) * 0.32, 0, 2 * math.pi)
    fill_stroke(c, ORANGE, 3)
    text(c, letter, l + 2, (t + b) / 2, (b - t) * 0.36, lw=2)


def p_bar4(c, w, h):
    # the bar starts further left than the others so the D badge ends before the text
    # rectangle of answer 3 (from x 64)
    answer_bar(c, BAR4_TEXT[0] - 38, 2, BAR4_TEXT[2] + 10, h - 2, "D")


def p_star(col):
    def paint(c, w, h):
        radial_glow(c, w / 2, h / 2, w / 2, col, 0.6)
        c.move_to(w / 2, 4)
        for i in range(1, 10):
            a = -math.pi / 2 + i * math.pi / 5
            rr = w * (0.44 if i % 2 == 0 else 0.18)
            c.line_to(w / 2 + math.cos(a) * rr, h / 2 + math.sin(a) * rr)
        c.close_path()
        fill_stroke(c, gfx.lighten(col, 0.4), 2)
    return paint


def p_smoke(c, w, h):
    g = cairo.RadialGradient(w / 2, h / 2, 0, w / 2, h / 2, w / 2)
    g.add_color_stop_rgba(0, 0.85, 0.85, 0.9, 0.9)
    g.add_color_stop_rgba(0.5, 0.7, 0.7, 0.75, 0.45)
    g.add_color_stop_rgba(1, 0.6, 0.6, 0.65, 0)
    c.arc(w / 2, h / 2, w / 2, 0, 2 * math.pi)
    c.set_source(g)
    c.fill()


# The board slab's face (see assets/models/TEXTURES.md): the picture is stretched about 1.8
# times in height on the face (1.3 on the board, seen at a slant), so shapes are drawn squashed
# by SLAB_SQUASH; the face narrows towards the top, cutting a triangle SLAB_TAPER px wide at
# row 0 (to nothing at the bottom row) off each side.
SLAB_SQUASH = 0.62
SLAB_TAPER = 41.0


def slab_left(y, h=512):
    """The leftmost column of the picture the slab's face shows at row y."""
    return SLAB_TAPER * (1.0 - y / h)


def slab_frame(c, w, h, inset, r):
    """A rounded frame following the slab's tapered outline, inset px inside the visible face."""
    top, bottom = inset, h - inset
    tl, bl = slab_left(top, h) + inset, slab_left(bottom, h) + inset
    pts = [(tl, top), (w - tl, top), (w - bl, bottom), (bl, bottom)]
    c.new_path()
    for i in range(4):
        p0, p1, p2 = pts[i - 1], pts[i], pts[(i + 1) % 4]
        # cut each corner by r along both edges and round it with a curve through the corner
        def towards(a, b, d):
            L = math.hypot(b[0] - a[0], b[1] - a[1])
            return (a[0] + (b[0] - a[0]) * d / L, a[1] + (b[1] - a[1]) * d / L)
        q0, q1 = towards(p1, p0, r), towards(p1, p2, r)
        if i == 0:
            c.move_to(*q0)
        else:
            c.line_to(*q0)
        c.curve_to(p1[0], p1[1], p1[0], p1[1], *q1)
    c.close_path()


class squashed:
    """Draws what is inside the block squashed in height about the row cy."""

    def __init__(self, c, cy, k=SLAB_SQUASH):
        self.c, self.cy, self.k = c, cy, k

    def __enter__(self):
        self.c.save()
        self.c.translate(0, self.cy)
        self.c.scale(1.0, self.k)
        self.c.translate(0, -self.cy)

    def __exit__(self, *exc):
        self.c.restore()


def p_segment(name):
    """Board segment slab: engraved stone with a monster, a value or a label, drawn to the
    slab's rules (squashed, and framed inside the tapered face)."""
    def paint(c, w, h):
        base = {"START.png": hexrgb("#2E8A3A"), "SKILL.png": hexrgb("#7A2A9A"), "BONUS.png": hexrgb("#1E6A9A"),
                "TORCHLIGHT.png": hexrgb("#9A5A1A")}.get(name, hexrgb("#4A4466"))
        if name.startswith("GRIMM"):
            base = hexrgb("#6A1A2A")
        vgrad(c, 0, 0, w, h, gfx.lighten(base, 0.25), gfx.darken(base, 0.3))
        r = rng(name)
        for _ in range(40):  # stone speckle
            c.save()
            c.translate(r.uniform(0, w), r.uniform(0, h))
            c.scale(1.0, SLAB_SQUASH)
            c.arc(0, 0, r.uniform(2, 7), 0, 2 * math.pi)
            c.restore()
            c.set_source_rgba(0, 0, 0, 0.12)
            c.fill()
        slab_frame(c, w, h, 16, 34)
        c.set_source_rgba(0, 0, 0, 0.35)
        c.set_line_width(16)
        c.stroke_preserve()
        rgba(c, ORANGE)
        c.set_line_width(10)
        c.stroke()
        inner = w - 2 * (SLAB_TAPER + 40)  # usable width at the top of the face
        if name in SEGMENT_MONSTER:
            c.save()
            slab_frame(c, w, h, 22, 30)  # hair, snakes and glows stop at the frame
            c.clip()
            with squashed(c, h * 0.38):
                monsters.draw(c, SEGMENT_MONSTER[name], w / 2, h * 0.38, w * 0.68)
            c.restore()
            with squashed(c, h * 0.8, 0.7):
                text(c, SEGMENT_MONSTER[name].upper().replace("FRANKY", "FRANKIE"), w / 2, h * 0.8, 130,
                     maxw=w - 2 * (slab_left(h * 0.72) + 34), lw=12)
        elif name.startswith("GRIMM"):
            # the grim reaper: scythe, hood, skull, and the points lost
            with squashed(c, h * 0.36):
                c.move_to(w * 0.76, h * 0.7)
                c.line_to(w * 0.76, h * 0.06)
                c.set_line_width(16)
                rgba(c, OUTLINE)
                c.stroke_preserve()
                c.set_line_width(10)
                rgba(c, hexrgb("#5A3A22"))
                c.stroke()
                c.move_to(w * 0.76, h * 0.06)
                c.curve_to(w * 0.6, h * 0.02, w * 0.45, h * 0.08, w * 0.36, h * 0.2)
                c.curve_to(w * 0.5, h * 0.12, w * 0.62, h * 0.11, w * 0.76, h * 0.15)
                c.close_path()
                fill_stroke(c, (0.85, 0.88, 0.95, 1), 5)
                c.move_to(w * 0.24, h * 0.66)
                c.curve_to(w * 0.22, h * 0.3, w * 0.3, h * 0.12, w / 2, h * 0.12)
                c.curve_to(w * 0.7, h * 0.12, w * 0.78, h * 0.3, w * 0.76, h * 0.66)
                c.close_path()
                fill_stroke(c, hexrgb("#1A1026"), 6)
                c.arc(w / 2, h * 0.38, w * 0.17, 0, 2 * math.pi)
                fill_stroke(c, (0.92, 0.9, 0.82, 1), 6)
                for sx in (-1, 1):
                    c.arc(w / 2 + sx * w * 0.07, h * 0.37, w * 0.05, 0, 2 * math.pi)
                    rgba(c, OUTLINE)
                    c.fill()
            with squashed(c, h * 0.8, 0.7):
                text(c, name[6:-4], w / 2, h * 0.8, 150, fill=RED, maxw=w - 2 * (slab_left(h * 0.72) + 34),
                     lw=12)
        elif name[0].isdigit():
            with squashed(c, h * 0.52, 0.7):
                text(c, name[:-4], w / 2, h * 0.52, 260, fill=YELLOW, glow=ORANGE, maxw=inner, lw=14)
        else:
            label = {"START.png": "START", "SKILL.png": "BONUS\nGAME", "BONUS.png": "HELP",
                     "TORCHLIGHT.png": "SKILL\nSTOP"}[name]
            parts = label.split("\n")
            for i, part in enumerate(parts):
                y = h * 0.52 + (i - (len(parts) - 1) / 2) * 150
                with squashed(c, y, 0.7):
                    text(c, part, w / 2, y, 170, fill=YELLOW if i == 0 else WHITE, glow=ORANGE,
                         maxw=w - 2 * (slab_left(y - 60) + 40), lw=12)
    return paint


def p_disc_monster(kind):
    def paint(c, w, h):
        vgrad(c, 0, 0, w, h, SKY_BOTTOM, SKY_TOP)
        c.arc(w / 2, h / 2, w * 0.48, 0, 2 * math.pi)
        rgba(c, ORANGE)
        c.set_line_width(6)
        c.stroke()
        monsters.draw(c, kind, w / 2, h / 2, w * 0.72)
    return paint


def p_bonus_face(label, col, arrow=None):
    """A bonus card's face: the whole 4:5 picture shows on the card, whose corners are rounded
    with a radius of a tenth of its width; the corners stay empty."""
    def paint(c, w, h):
        rrect(c, 0, 0, w, h, w * 0.1)
        c.clip()
        vgrad(c, 0, 0, w, h, SKY_BOTTOM, SKY_TOP)
        rrect(c, 8, 8, w - 16, h - 16, w * 0.1 - 6)
        rgba(c, col)
        c.set_line_width(8)
        c.stroke()
        if arrow:
            d = 1 if arrow == "right" else -1
            cx = w / 2
            c.move_to(cx - d * 70, h * 0.36)
            c.line_to(cx + d * 10, h * 0.36)
            c.line_to(cx + d * 10, h * 0.2)
            c.line_to(cx + d * 80, h * 0.45)
            c.line_to(cx + d * 10, h * 0.7)
            c.line_to(cx + d * 10, h * 0.54)
            c.line_to(cx - d * 70, h * 0.54)
            c.close_path()
            fill_stroke(c, col, 5)
            if label:
                text(c, label, w / 2, h * 0.85, 30, maxw=w - 30)
        else:
            parts = label.split("\n")
            for i, part in enumerate(parts):
                text(c, part, w / 2, h / 2 + (i - (len(parts) - 1) / 2) * 64, 52, fill=col, maxw=w - 30)
    return paint


def p_batsplat_disc(c, w, h):
    """The face of a bat-splat disc: the disc shows the circle inscribed in the square, so
    the bat, bright on a dark field for a quick read, sits wholly inside it."""
    vgrad(c, 0, 0, w, h, SKY_BOTTOM, SKY_TOP)
    r = w * 0.46
    c.arc(w / 2, h / 2, r, 0, 2 * math.pi)
    g = cairo.RadialGradient(w / 2, h / 2, 0, w / 2, h / 2, r)
    g.add_color_stop_rgba(0, *hexrgb("#3A2A7A"))
    g.add_color_stop_rgba(1, *hexrgb("#120A20"))
    fill_stroke(c, g, 8, stroke=ORANGE, glow=ORANGE)
    radial_glow(c, w / 2, h / 2, r * 0.8, YELLOW, 0.35)
    c.save()
    c.translate(w / 2, h / 2 + h * 0.04)
    c.scale(0.72, 0.72)
    c.translate(-w / 2, -h / 2)
    bat_shape(c, w, h, 0.6, col=PINK)
    c.restore()


def p_lever_button(col):
    def paint(c, w, h):
        c.rectangle(0, 0, w, h)
        rgba(c, gfx.darken(col, 0.6))
        c.fill()
        radial_glow(c, w / 2, h / 2, w / 2, col, 1.0)
        c.arc(w / 2, h / 2, w * 0.3, 0, 2 * math.pi)
        fill_stroke(c, col, 4)
        c.arc(w * 0.42, h * 0.42, w * 0.08, 0, 2 * math.pi)
        c.set_source_rgba(1, 1, 1, 0.6)
        c.fill()
    return paint


def p_evil_face(c, w, h):
    vgrad(c, 0, 0, w, h, hexrgb("#300010"), hexrgb("#000000"))
    monsters.draw(c, "devil", w / 2, h / 2 + 10, w * 0.85)


def p_frost(c, w, h):
    c.rectangle(0, 0, w, h)
    c.set_source_rgba(0.75, 0.85, 0.95, 1)
    c.fill()
    r = rng("frost")
    for _ in range(120):
        x, y, ln = r.uniform(0, w), r.uniform(0, h), r.uniform(8, 40)
        a = r.uniform(0, 2 * math.pi)
        c.move_to(x, y)
        c.line_to(x + math.cos(a) * ln, y + math.sin(a) * ln)
        c.set_source_rgba(1, 1, 1, r.uniform(0.3, 0.8))
        c.set_line_width(r.uniform(0.8, 2.2))
        c.stroke()


def p_highscore_background(c, w, h):
    # the picture stands centred at y 241 and is tall enough to cover the whole
    # screen: screen y = picture y - TOP
    top = h // 2 - 241
    graveyard(c, w, h, "hiscore-entry", horizon=0.4)
    text(c, "NEW HIGH SCORE!", w / 2, top + 60, 48, fill=ORANGE, glow=ORANGE)
    rrect(c, 170, top + 110, 460, 94, 18)
    fill_stroke(c, hexrgb("#0C0720", 0.7), 4, glow=GREEN)
    text(c, "ENTER YOUR NAME", w / 2, top + 235, 22, fill=GREEN)


def p_highscore_table_bg(c, w, h):
    # the moon rises behind the title, clear of the table's rows and columns
    graveyard(c, w, h, "hiscore-table", horizon=0.75, moon_at=(0.5, 0.075), moon_r=0.065)
    text(c, "HIGH SCORES", w / 2, 50, 54, fill=ORANGE, glow=ORANGE)
    for kind, x in (("ghosty", 80), ("vamp", 720)):
        monsters.draw(c, kind, x, 70, 90)


def p_highscore_foreground(c, w, h):
    # a frame of gravestones and bats around the table
    for i in range(5):
        grave(c, -10 + i * 22, h - 150 + i * 10, 50, 140)
        grave(c, w - 40 - i * 22, h - 150 + i * 10, 50, 140)
    for x, y, s in ((90, 110, 120), (700, 90, 100), (640, 180, 70)):
        c.save()
        c.translate(x - s / 2, y - s * 0.3)
        bat_shape(c, s, s * 0.6, 0.4)
        c.restore()


def p_key(ch):
    def paint(c, w, h):
        button(c, w, h, ch, hexrgb("#5A3AB0"), size=h * 0.42)
    return paint


def p_arrow_key(c, w, h):
    button(c, w, h, "", RED)
    c.move_to(w * 0.25, h / 2)
    c.line_to(w * 0.5, h * 0.3)
    c.line_to(w * 0.5, h * 0.42)
    c.line_to(w * 0.75, h * 0.42)
    c.line_to(w * 0.75, h * 0.58)
    c.line_to(w * 0.5, h * 0.58)
    c.line_to(w * 0.5, h * 0.7)
    c.close_path()
    fill_stroke(c, WHITE, 3)


def p_prize_screen(c, w, h):
    graveyard(c, w, h, "prize", horizon=0.82, moon_at=(0.9, 0.12))
    text(c, "PRIZE ROUND", w / 2, 40, 46, fill=ORANGE, glow=ORANGE)


def narrow_one(c, box, fill, stroke=OUTLINE):
    """A "1" for a rectangle too narrow for a typeset one: a stem on the right with a flag
    reaching to the left edge at the top, so it never reads as a lower-case l."""
    l, t, r, b = box
    w, h = r - l, b - t
    lw = max(1.0, min(h * 0.07, w * 0.22))
    m = lw / 2
    stem = max(w * 0.45, 2.0)
    c.new_path()
    c.move_to(r - m, t + m)
    c.line_to(r - m, b - m)
    c.line_to(r - m - stem, b - m)
    c.line_to(r - m - stem, t + h * 0.36)
    c.line_to(l + m, t + h * 0.42)
    c.line_to(l + m, t + h * 0.24)
    c.close_path()
    c.set_line_width(lw)
    c.set_line_join(cairo.LINE_JOIN_MITER)
    p = c.copy_path()
    rgba(c, stroke)
    c.stroke()
    c.append_path(p)
    c.set_source(fill) if isinstance(fill, cairo.Pattern) else rgba(c, fill)
    c.fill()


def p_bitmap_font(name):
    """Digits of one width and one height, each centred in its rectangle: the glyph table's
    rectangles differ in width, and glyphs stretched to fill them read unevenly (a wide 9
    runs into the next number)."""
    font = FONTS[name]

    def paint(c, w, h):
        hm = 1.0  # a pixel of air each side keeps neighbouring glyphs apart
        digits = [(ch, box) for ch, box in zip(font["chars"], font["rects"]) if ch.isdigit() and ch != "1"]
        ext = {ch: text_path(c, ch, 100)[1] for ch, _ in digits}
        gh = max(e[3] - e[1] for e in ext.values())
        bh = min(box[3] - box[1] for _, box in digits)
        lw = bh * 0.09
        sy = (bh - lw) / gh
        sx = min(sy * 1.1, min((box[2] - box[0] - 2 * hm - lw) / (ext[ch][2] - ext[ch][0]) for ch, box in digits))
        for ch, box in zip(font["chars"], font["rects"]):
            g = cairo.LinearGradient(0, box[1], 0, box[3])
            g.add_color_stop_rgba(0, *gfx.lighten(font["fill"], 0.5))
            g.add_color_stop_rgba(1, *font["fill"])
            if ch == "1" and (box[2] - box[0]) < sx * (text_path(c, "1", 100)[1][2] - text_path(c, "1", 100)[1][0]) + lw:
                narrow_one(c, box, g)
            elif ch.isdigit():
                path, (x0, y0, x1, y1) = text_path(c, ch, 100)
                c.save()
                c.translate((box[0] + box[2]) / 2, (box[1] + box[3]) / 2)
                c.scale(sx, sy)
                c.translate(-(x0 + x1) / 2, -(y0 + y1) / 2)
                c.append_path(path)
                c.restore()
                p = c.copy_path()
                rgba(c, OUTLINE)
                c.set_line_width(lw)
                c.stroke()
                c.append_path(p)
                c.set_source(g)
                c.fill()
            else:
                text_in_box(c, ch, box, fill=g, hmargin=hm if box[2] - box[0] >= 12 else 0.0)
    return paint


# ---------------------------------------------------------------- the catalogue


def catalogue():
    """name -> (width, height, painter, where) with where 'pack' or 'data2'."""
    cat = {}

    def pack(name, w, h, paint):
        cat[name] = (w, h, paint, "pack")

    def bare(name, w, h, paint):
        cat[name] = (w, h, paint, "data2")

    # front end
    pack("MENUS SCREEN BACKGROUND.png", W, H, p_menu_background)
    pack("bank.tga", 156, 62, p_counter_panel("BANK"))
    pack("credit.tga", 156, 62, p_counter_panel("CREDIT"))
    pack("menu button.tga", 170, 64, p_button("MENU", hexrgb("#5A3AB0")))
    pack("rules.tga", 170, 64, p_button("RULES", hexrgb("#1E8AB0")))
    pack("50 p play.tga", 210, 90, p_button("50p PLAY", hexrgb("#2EB03A")))
    pack("insert coin.tga", 210, 90, p_button("INSERT COIN", ORANGE))
    pack("HIGH SCORES.tga", 210, 64, p_button("HIGH SCORES", PINK))
    pack("party sign arrow.tga", 160, 130, p_party_arrow)
    for ch in "PARTY":
        pack("%s.tga" % ch, 24, 32, p_letter(ch, PINK))
    pack("pink light.tga", 56, 56, p_light(PINK))
    pack("yellow light.tga", 56, 56, p_light(YELLOW))
    pack("green light.tga", 56, 56, p_light(GREEN))
    pack("blue light.tga", 56, 56, p_light(BLUE))
    pack(TITLE_NAMES[0], 600, 150, p_title(False))
    pack(TITLE_NAMES[1], 600, 150, p_title(True))
    pack("thumb_2.tga", 96, 96, p_thumb)
    pack("Gravebeat loading screen.png", W, H, p_loading)
    # rules
    pack("RULES title.tga", 480, 90, p_label("RULES", ORANGE, ORANGE, size=64))
    pack("RULES background.png", 760, 420, p_rules_background)
    pack("return button.tga", 220, 64, p_button("RETURN", hexrgb("#5A3AB0")))
    pack("front with devil n pumpkin copy.tga", W, 300, p_front_devil_pumpkin)
    pack("flames.tga", 200, 220, p_flames)
    # board backdrop
    pack("NEW moon.tga", 200, 200, lambda c, w, h: moon(c, w / 2, h / 2, w * 0.3))
    pack("sky.png", W, 321, p_sky)
    pack("trees1.tga", W, 220, p_trees("trees1"))
    pack("trees2.tga", W, 220, p_trees("trees2"))
    pack("lightning_3-small.tga", 160, 320, p_lightning("l3"))
    pack("lightning_1-small.tga", 160, 320, p_lightning("l1"))
    # in-game display
    # the pass icon stands at x 751: at most 98 wide, or it runs off the screen's right edge
    for kind, (w, h) in (("bat", (96, 96)), ("skull", (100, 110)), ("snake", (100, 100))):
        for f in range(3):
            pack("%s_%d.tga" % (kind, f + 1), w, h, p_help_icon(kind, f))
    pack("points spindle border2.tga", 160, 110, p_points_overlay)
    pack("Gravebeat.tga", 260, 80, p_logo("GRAVEBEAT", ORANGE))
    pack("ENTER PRIZE ROUND.tga", 260, 80, p_logo("ENTER PRIZE ROUND", GREEN))
    pack("time.tga", 232, 60, p_time_frame)
    pack("under.png", 184, 18, p_bar(GREEN))
    pack("TimeForPrizeround.tga", 80, 470, p_time_frame2)
    pack("under-2.png", 36, 400, p_bar(GREEN, vertical=True))
    pack("stop neon arrow.tga", 140, 90, p_stop_arrow)
    for name in FONTS:
        w, h = FONTS[name]["size"]
        pack(name, w, h, p_bitmap_font(name))
    # props and play
    pack("bat 1.tga", 160, 100, p_bat(1.0))
    pack("bat 2.tga", 160, 100, p_bat(0.3))
    pack("bat 4.tga", 160, 100, p_bat(-0.5))
    pack("BatSplat.tga", 128, 128, p_splat)
    pack("Instruction-Panel copy(1).tga", 316, 190, p_instruction_panel)
    pack("Well-Done-Panel.tga", 286, 190, p_panel_with_title("WELL DONE!", GREEN))
    pack("Bad-Luck-Panel.TGA", 286, 190, p_panel_with_title("BAD LUCK!", RED))
    pack("tick.tga", 96, 96, p_mark("tick"))
    pack("cross.tga", 96, 96, p_mark("cross"))
    # question round
    pack("Q3 area-resize.png", Q3_SIZE[0], Q3_SIZE[1], p_q3)
    pack("4answerbar.png", BAR4_SIZE[0], BAR4_SIZE[1], p_bar4)
    pack("Time-Out-2.tga", 360, 110, p_label("TIME OUT!", RED, RED, size=64))
    pack("passque.tga", 300, 44, p_label("PASSED", BLUE, BLUE, size=32))
    pack("correct.tga", 300, 56, p_label("CORRECT!", GREEN, GREEN, size=40))
    pack("try again.tga", 300, 56, p_label("TRY AGAIN", ORANGE, ORANGE, size=40))
    pack("wrong.tga", 300, 56, p_label("WRONG!", RED, RED, size=40))
    # prize round
    pack("PRIZE ROUND SCREEN.png", W, H, p_prize_screen)
    pack("monsters collected.tga", 156, 24, p_label("MONSTERS", ORANGE, ORANGE, size=17))
    cash = dict(zip(monsters.ORDER, (50, 50, 150, 100, 150, 100, 300, 300, 500, 500)))
    for kind in monsters.ORDER:
        pack("cash_%s.png" % kind, CASH_CARD[0], CASH_CARD[1], p_cash_card(kind, cash[kind]))
    pack("CardZero.png", CASH_CARD[0], CASH_CARD[1], p_card_zero)
    pack("back of card.png", CASH_CARD[0], CASH_CARD[1], p_card_back)
    pack("Offer-Panel.tga", 268, 176, p_panel_with_title("OUR OFFER", YELLOW))
    pack("take-button(1).tga", 200, 80, p_button("TAKE", hexrgb("#2EB03A")))
    pack("leave-button.tga", 200, 80, p_button("LEAVE", RED))
    for p in PRIZES:
        label = p if p == "50p" else "\u00a3" + (p.replace("-", ".") if "-" in p else p + ".00")
        pack("%s.tga" % p, PRIZE_W, PRIZE_H, p_prize(label))
    # high scores
    pack("BACKGROUND.png", W, 2 * (H - 241) + 2, p_highscore_background)
    for i in range(26):
        pack("%s.png" % chr(65 + i), KEY[0], KEY[1], p_key(chr(65 + i)))
    pack("ARROW.png", KEY[0], KEY[1], p_arrow_key)
    pack("ENTER.png", ENTER_KEY[0], ENTER_KEY[1], p_key("ENTER"))
    pack("HIGH SCORE BACKGROUND.png", W, H, p_highscore_table_bg)
    pack("FOREGROUND.tga", W, H, p_highscore_foreground)

    # bare names in data2
    for name in SEGMENTS:
        bare(name, 512, 512, p_segment(name))
    for name, kind in zip(DISC_MONSTERS, monsters.ORDER):
        bare(name, 256, 256, p_disc_monster(kind))
    bare("MOVE FORWARD.png", 256, 320, p_bonus_face("FORWARD", GREEN, arrow="right"))
    bare("MOVE BACKWARD.png", 256, 320, p_bonus_face("BACK", RED, arrow="left"))
    bare("ADD POINTS.png", 256, 320, p_bonus_face("ADD\nPOINTS", GREEN))
    bare("LOSE POINTS.png", 256, 320, p_bonus_face("LOSE\nPOINTS", RED))
    bare("FORWARDARROW.png", 256, 320, p_bonus_face("", YELLOW, arrow="right"))
    bare("Bat-Splat-Bonus.png", 256, 256, p_batsplat_disc)
    bare("red-button.png", 128, 128, p_lever_button(RED))
    bare("green-button.png", 128, 128, p_lever_button(GREEN))
    bare("smoke.tga", 64, 64, p_smoke)
    for col, rgbv in (("red", RED), ("green", GREEN), ("purple", hexrgb("#B04FFF")), ("blue", BLUE),
                      ("yellow", YELLOW)):
        bare("star_%s.png" % col, 64, 64, p_star(rgbv))
    bare("EvilFace.jpg", 256, 256, p_evil_face)
    bare("givre057.jpg", 256, 256, p_frost)
    return cat


def render(w, h, paint):
    s, c = new(w, h)
    paint(c, w, h)
    return gfx.to_rgba(s)


def fade_edges(arr):
    """Fades the alpha to zero over the outermost few pixels (zero on the border itself)."""
    import numpy as np
    h, w = arr.shape[:2]
    k = max(2.0, min(6.0, 0.08 * min(w, h)))
    ys = np.minimum(np.arange(h), np.arange(h)[::-1])[:, None]
    xs = np.minimum(np.arange(w), np.arange(w)[::-1])[None, :]
    ramp = np.clip(np.minimum(ys, xs) / k, 0.0, 1.0)
    out = arr.copy()
    out[:, :, 3] = np.round(out[:, :, 3] * ramp).astype(np.uint8)
    out[out[:, :, 3] == 0] = 0
    return out


def clear_outside_glyphs(arr, rects):
    """Keeps the bitmap fonts' ink strictly inside their rectangles."""
    import numpy as np
    mask = np.zeros(arr.shape[:2], dtype=bool)
    for l, t, r, b in rects:
        mask[t:b, l:r] = True
    arr[~mask] = 0
    return arr


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--out", required=True, help="staging folder")
    args = ap.parse_args()
    data2 = os.path.join(args.out, "data2")
    man_dir = os.path.join(args.out, "manifest")
    os.makedirs(data2, exist_ok=True)
    os.makedirs(man_dir, exist_ok=True)

    cat = catalogue()
    packed = {}
    manifest = []
    for name in sorted(cat):
        w, h, paint, where = cat[name]
        arr = render(w, h, paint)
        if name in FONTS:
            arr = clear_outside_glyphs(arr, FONTS[name]["rects"])
        elif name.lower().endswith(".tga") and name not in FULL_BLEED:
            arr = fade_edges(arr)
        if where == "pack" and name.lower().endswith(".png"):
            arr = gfx.binarise_alpha(arr)
        if name in PARTICLES:
            arr = gfx.premultiply(arr)
        if where == "pack":
            packed[name] = arr
            manifest.append("TexPack.tid>>%s" % name)
        else:
            path = os.path.join(data2, name)
            low = name.lower()
            if low.endswith(".tga"):
                gfx.write_tga(path, arr)
            elif low.endswith(".jpg"):
                gfx.write_jpg(path, arr)
            else:
                gfx.write_png(path, arr, key_transparent=name not in PARTICLES)
            manifest.append(name)

    # pages of an earlier build may outnumber this one's: clear them first (the
    # folder is shared with the other asset areas, so only our own page files)
    for old in os.listdir(data2):
        if old.startswith("TexPackPage"):
            os.remove(os.path.join(data2, old))
    lines = texpack.build(packed, data2, "TexPackPage")
    index = "\n".join(lines) + "\n"
    for name in packed:  # every member must be found on its own line
        got = texpack.find_entry(index, name)
        own = [ln for ln in lines if ln.startswith(name + " ")][0].split()
        if got is None or [got[0]] + [str(v) for v in got[1:5]] != own[-10:-5]:
            raise SystemExit("pack member %r is shadowed by an earlier line" % name)
    with open(os.path.join(data2, "TexPack.tid"), "w", newline="\n") as f:
        f.write(index)
    with open(os.path.join(man_dir, "pictures.txt"), "w", newline="\n") as f:
        for entry in manifest:
            f.write("%s\timage\n" % entry)
    print("pictures: %d packed, %d bare" % (len(packed), len(manifest) - len(packed)))


if __name__ == "__main__":
    main()
