"""The ten monsters, drawn from one construction: a rounded head with the shared face
kit (big white eyes, round pupils looking up, a wide mouth with fangs) and one or two
signature shapes each."""

import math

import cairo

from gfx import OUTLINE, fill_stroke, hexrgb, outline_width

ORDER = ["pumpkin", "blobby", "devil", "clown", "medusa", "ghosty", "vamp", "wolfy", "mummy", "franky"]

BODY = {
    "pumpkin": hexrgb("#FF8A1F"),
    "blobby": hexrgb("#5CFF5C"),
    "devil": hexrgb("#E8283C"),
    "clown": hexrgb("#F4E9B0"),
    "medusa": hexrgb("#7ED957"),
    "ghosty": hexrgb("#E8F0FF"),
    "vamp": hexrgb("#C9C3E0"),
    "wolfy": hexrgb("#8B6B4A"),
    "mummy": hexrgb("#D8CFB0"),
    "franky": hexrgb("#6FBF73"),
}


def _ellipse(c, cx, cy, rx, ry):
    c.save()
    c.translate(cx, cy)
    c.scale(rx, ry)
    c.new_sub_path()
    c.arc(0, 0, 1, 0, 2 * math.pi)
    c.restore()


def _eyes(c, cx, cy, s, lw, kind):
    ex, ey, rx, ry = 0.2 * s, -0.08 * s, 0.13 * s, 0.16 * s
    if kind == "pumpkin":
        for sx in (-1, 1):
            c.move_to(cx + sx * ex - rx, cy + ey + ry * 0.7)
            c.line_to(cx + sx * ex + rx, cy + ey + ry * 0.7)
            c.line_to(cx + sx * ex, cy + ey - ry)
            c.close_path()
            fill_stroke(c, hexrgb("#FFE14F"), lw)
        return
    for sx in (-1, 1):
        if kind == "mummy" and sx < 0:
            # the left eye hides under the wraps: a dark slit
            c.move_to(cx - ex - rx, cy + ey)
            c.line_to(cx - ex + rx, cy + ey)
            c.set_line_width(lw * 1.3)
            c.set_source_rgba(*OUTLINE)
            c.stroke()
            continue
        _ellipse(c, cx + sx * ex, cy + ey, rx, ry)
        fill_stroke(c, (1, 1, 1, 1), lw)
        pupil = hexrgb("#E8283C") if kind in ("vamp", "devil") else OUTLINE
        _ellipse(c, cx + sx * ex + sx * 0.02 * s, cy + ey - 0.05 * s, rx * 0.5, ry * 0.5)
        c.set_source_rgba(*pupil)
        c.fill()
        c.arc(cx + sx * ex + sx * 0.02 * s - rx * 0.15, cy + ey - 0.09 * s, rx * 0.16, 0, 2 * math.pi)
        c.set_source_rgba(1, 1, 1, 1)
        c.fill()


def _mouth(c, cx, cy, s, lw, kind):
    my, mw = 0.2 * s, 0.28 * s
    c.move_to(cx - mw, cy + my)
    c.curve_to(cx - mw * 0.5, cy + my + 0.2 * s, cx + mw * 0.5, cy + my + 0.2 * s, cx + mw, cy + my)
    c.curve_to(cx + mw * 0.4, cy + my + 0.06 * s, cx - mw * 0.4, cy + my + 0.06 * s, cx - mw, cy + my)
    c.close_path()
    fill_stroke(c, hexrgb("#3A0A1A"), lw)
    fangs = (-0.12, 0.12) if kind in ("vamp", "wolfy", "devil", "medusa", "franky") else (0.1,)
    for fx in fangs:
        x = cx + fx * s
        y = cy + my + 0.045 * s
        c.move_to(x - 0.04 * s, y)
        c.line_to(x + 0.04 * s, y)
        c.line_to(x, y + 0.09 * s)
        c.close_path()
        fill_stroke(c, (1, 1, 1, 1), lw * 0.6)


def _head_path(c, kind, cx, cy, s):
    rx, ry = 0.4 * s, 0.42 * s
    if kind == "ghosty":
        c.move_to(cx - rx, cy + 0.1 * s)
        c.curve_to(cx - rx, cy - 0.62 * s, cx + rx, cy - 0.62 * s, cx + rx, cy + 0.1 * s)
        c.line_to(cx + rx, cy + 0.45 * s)
        n = 4
        for i in range(n):
            x0 = cx + rx - (2 * rx) * i / n
            x1 = cx + rx - (2 * rx) * (i + 1) / n
            c.curve_to(x0 - 0.05 * s, cy + 0.36 * s, x1 + 0.05 * s, cy + 0.36 * s, x1, cy + 0.45 * s)
        c.close_path()
    elif kind == "blobby":
        c.move_to(cx - rx, cy + 0.3 * s)
        c.curve_to(cx - rx * 1.1, cy - 0.55 * s, cx + rx * 1.1, cy - 0.55 * s, cx + rx, cy + 0.3 * s)
        for i, (dx, dl) in enumerate(((0.26, 0.14), (0.05, 0.2), (-0.18, 0.1))):
            c.curve_to(cx + (dx + 0.06) * s, cy + 0.32 * s, cx + (dx + 0.05) * s, cy + (0.33 + dl) * s,
                       cx + dx * s, cy + (0.33 + dl) * s)
            c.curve_to(cx + (dx - 0.05) * s, cy + (0.33 + dl) * s, cx + (dx - 0.06) * s, cy + 0.32 * s,
                       cx + (dx - 0.12) * s, cy + 0.34 * s)
        c.close_path()
    elif kind == "pumpkin":
        _ellipse(c, cx, cy, rx * 1.1, ry * 0.95)
    elif kind == "franky":
        c.move_to(cx - rx * 0.9, cy - 0.3 * s)
        c.line_to(cx + rx * 0.9, cy - 0.3 * s)
        c.curve_to(cx + rx * 0.95, cy + 0.1 * s, cx + rx * 0.9, cy + 0.4 * s, cx, cy + 0.42 * s)
        c.curve_to(cx - rx * 0.9, cy + 0.4 * s, cx - rx * 0.95, cy + 0.1 * s, cx - rx * 0.9, cy - 0.3 * s)
        c.close_path()
    elif kind == "devil":
        c.move_to(cx, cy + 0.5 * s)
        c.curve_to(cx - 0.12 * s, cy + 0.42 * s, cx - rx, cy + 0.35 * s, cx - rx, cy)
        c.curve_to(cx - rx, cy - 0.55 * s, cx + rx, cy - 0.55 * s, cx + rx, cy)
        c.curve_to(cx + rx, cy + 0.35 * s, cx + 0.12 * s, cy + 0.42 * s, cx, cy + 0.5 * s)
        c.close_path()
    else:
        _ellipse(c, cx, cy, rx, ry)


def draw(c, kind, cx, cy, s):
    """Draws monster kind with its head box of size s centred on (cx, cy)."""
    lw = outline_width(s)
    body = BODY[kind]
    # back pieces first
    if kind == "ghosty":
        for k, a in ((0.62, 0.18), (0.55, 0.25)):
            c.arc(cx, cy, k * s, 0, 2 * math.pi)
            c.set_source_rgba(0.31, 0.78, 1.0, a)
            c.fill()
    if kind == "vamp":
        # high red collar behind the head
        c.move_to(cx - 0.5 * s, cy + 0.48 * s)
        c.line_to(cx - 0.44 * s, cy - 0.05 * s)
        c.line_to(cx - 0.2 * s, cy + 0.3 * s)
        c.line_to(cx + 0.2 * s, cy + 0.3 * s)
        c.line_to(cx + 0.44 * s, cy - 0.05 * s)
        c.line_to(cx + 0.5 * s, cy + 0.48 * s)
        c.close_path()
        fill_stroke(c, hexrgb("#B0102A"), lw)
    if kind == "wolfy":
        for sx in (-1, 1):
            c.move_to(cx + sx * 0.38 * s, cy - 0.1 * s)
            c.line_to(cx + sx * 0.36 * s, cy - 0.5 * s)
            c.line_to(cx + sx * 0.1 * s, cy - 0.32 * s)
            c.close_path()
            fill_stroke(c, body, lw)
    if kind == "medusa":
        for i in range(7):
            a = math.pi * (1.05 + 0.9 * i / 6)
            x0, y0 = cx + math.cos(a) * 0.3 * s, cy + math.sin(a) * 0.3 * s
            x1, y1 = cx + math.cos(a) * 0.58 * s, cy + math.sin(a) * 0.55 * s
            c.move_to(x0, y0)
            c.curve_to(x0 + math.cos(a + 1) * 0.15 * s, y0 + math.sin(a + 1) * 0.15 * s,
                       x1 - math.cos(a - 1) * 0.15 * s, y1 - math.sin(a - 1) * 0.15 * s, x1, y1)
            c.set_line_width(0.09 * s + lw * 2)
            c.set_source_rgba(*OUTLINE)
            c.stroke_preserve()
            c.set_line_width(0.09 * s)
            c.set_source_rgba(0.2, 0.6, 0.25, 1)
            c.stroke()
            c.arc(x1, y1, 0.065 * s, 0, 2 * math.pi)
            fill_stroke(c, (0.2, 0.6, 0.25, 1), lw * 0.8)
            c.arc(x1 + 0.02 * s, y1 - 0.015 * s, 0.015 * s, 0, 2 * math.pi)
            c.set_source_rgba(1, 0.9, 0.2, 1)
            c.fill()
    if kind == "clown":
        for sx in (-1, 1):
            for k in range(3):
                c.arc(cx + sx * (0.4 + 0.05 * k) * s, cy - (0.15 - 0.12 * k) * s, 0.12 * s, 0, 2 * math.pi)
                fill_stroke(c, hexrgb("#4FC8FF"), lw)
    if kind == "franky":
        for sx in (-1, 1):
            c.rectangle(cx + sx * 0.42 * s - 0.06 * s, cy + 0.12 * s, 0.12 * s, 0.08 * s)
            fill_stroke(c, (0.6, 0.6, 0.65, 1), lw * 0.8)

    _head_path(c, kind, cx, cy, s)
    head = c.copy_path()
    g = cairo.RadialGradient(cx - 0.15 * s, cy - 0.2 * s, 0.05 * s, cx, cy, 0.6 * s)
    g.add_color_stop_rgba(0, min(1, body[0] + 0.2), min(1, body[1] + 0.2), min(1, body[2] + 0.2), 1)
    g.add_color_stop_rgba(1, body[0] * 0.8, body[1] * 0.8, body[2] * 0.8, 1)
    fill_stroke(c, g, lw)

    # surface details clipped to the head
    c.save()
    c.append_path(head)
    c.clip()
    if kind == "pumpkin":
        for dx in (-0.22, 0.0, 0.22):
            _ellipse(c, cx + dx * s, cy, 0.13 * s, 0.4 * s)
            c.set_source_rgba(*OUTLINE[:3], 0.35)
            c.set_line_width(lw * 0.7)
            c.stroke()
    if kind == "mummy":
        for i in range(6):
            y = cy - 0.45 * s + i * 0.17 * s
            c.move_to(cx - 0.5 * s, y)
            c.line_to(cx + 0.5 * s, y + 0.12 * s)
            c.set_line_width(lw * 0.8)
            c.set_source_rgba(0.45, 0.4, 0.3, 1)
            c.stroke()
    if kind == "vamp" or kind == "franky":
        # black hair: widow's peak for the vampire, flat top for franky
        if kind == "vamp":
            c.move_to(cx - 0.5 * s, cy - 0.5 * s)
            c.line_to(cx + 0.5 * s, cy - 0.5 * s)
            c.line_to(cx + 0.5 * s, cy - 0.1 * s)
            c.curve_to(cx + 0.3 * s, cy - 0.3 * s, cx + 0.1 * s, cy - 0.3 * s, cx, cy - 0.15 * s)
            c.curve_to(cx - 0.1 * s, cy - 0.3 * s, cx - 0.3 * s, cy - 0.3 * s, cx - 0.5 * s, cy - 0.1 * s)
        else:
            c.move_to(cx - 0.5 * s, cy - 0.5 * s)
            c.line_to(cx + 0.5 * s, cy - 0.5 * s)
            c.line_to(cx + 0.5 * s, cy - 0.2 * s)
            for i in range(6):
                x = cx + 0.5 * s - (i + 1) * s / 6
                c.line_to(x + s / 12, cy - 0.14 * s)
                c.line_to(x, cy - 0.2 * s)
        c.close_path()
        fill_stroke(c, hexrgb("#1A1026"), lw)
    if kind == "franky":
        # the stitched scar runs across the left cheek, on green skin where it shows
        x0, y0, x1, y1 = cx - 0.35 * s, cy + 0.03 * s, cx - 0.2 * s, cy + 0.24 * s
        c.move_to(x0, y0)
        c.line_to(x1, y1)
        c.set_source_rgba(*OUTLINE)
        c.set_line_width(lw * 0.9)
        c.stroke()
        dx, dy = (x1 - x0), (y1 - y0)
        n = math.hypot(dx, dy)
        px, py = -dy / n * 0.05 * s, dx / n * 0.05 * s
        for i in range(4):
            t = (i + 0.6) / 4.2
            mx, my = x0 + dx * t, y0 + dy * t
            c.move_to(mx - px, my - py)
            c.line_to(mx + px, my + py)
            c.set_line_width(lw * 0.6)
            c.stroke()
    c.restore()
    c.append_path(head)
    c.set_source_rgba(*OUTLINE)
    c.set_line_width(lw)
    c.stroke()

    if kind == "pumpkin":
        c.move_to(cx - 0.04 * s, cy - 0.38 * s)
        c.curve_to(cx - 0.04 * s, cy - 0.5 * s, cx + 0.05 * s, cy - 0.55 * s, cx + 0.12 * s, cy - 0.56 * s)
        c.line_to(cx + 0.12 * s, cy - 0.48 * s)
        c.curve_to(cx + 0.08 * s, cy - 0.47 * s, cx + 0.05 * s, cy - 0.43 * s, cx + 0.05 * s, cy - 0.38 * s)
        c.close_path()
        fill_stroke(c, hexrgb("#3E8E2F"), lw)
    if kind == "devil":
        for sx in (-1, 1):
            c.move_to(cx + sx * 0.18 * s, cy - 0.33 * s)
            c.curve_to(cx + sx * 0.3 * s, cy - 0.5 * s, cx + sx * 0.35 * s, cy - 0.55 * s,
                       cx + sx * 0.42 * s, cy - 0.62 * s)
            c.curve_to(cx + sx * 0.42 * s, cy - 0.45 * s, cx + sx * 0.38 * s, cy - 0.35 * s,
                       cx + sx * 0.32 * s, cy - 0.25 * s)
            c.close_path()
            fill_stroke(c, hexrgb("#FFE14F"), lw)
    if kind == "wolfy":
        _ellipse(c, cx, cy + 0.14 * s, 0.2 * s, 0.14 * s)
        fill_stroke(c, hexrgb("#B89270"), lw)
    _eyes(c, cx, cy, s, lw * 0.8, kind)
    _mouth(c, cx, cy + (0.02 * s if kind != "wolfy" else 0.06 * s), s, lw * 0.8, kind)
    if kind == "clown":
        c.arc(cx, cy + 0.08 * s, 0.08 * s, 0, 2 * math.pi)
        fill_stroke(c, hexrgb("#E8283C"), lw * 0.8)
    if kind == "wolfy":
        _ellipse(c, cx, cy + 0.07 * s, 0.06 * s, 0.04 * s)
        c.set_source_rgba(*OUTLINE)
        c.fill()
    # highlight blob
    _ellipse(c, cx - 0.18 * s, cy - 0.27 * s, 0.08 * s, 0.045 * s)
    c.set_source_rgba(1, 1, 1, 0.35)
    c.fill()
