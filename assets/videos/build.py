#!/usr/bin/python3
"""Builds the game's videos: the two full-screen end videos as MPEG-2 elementary streams in
STAGE/data4/ and the television's attract video STAGE/disk/Attract/Attract.avi, listed in
STAGE/manifest/videos.txt.

Every frame is drawn here with cairo (fixed seeds, no clock) and piped to ffmpeg as raw BGRA.

Usage: /usr/bin/python3 assets/videos/build.py --out STAGE
"""

import argparse
import concurrent.futures
import importlib.util
import math
import os
import random
import subprocess
import sys
import tempfile

import cairo
import numpy as np

FPS = 24  # the game's display rate, at which MPEG video is paced
FONT = "DejaVu Sans"

# Palette (night sky, moon, neon accents, outline, text).
SKY_TOP = (0x1B, 0x14, 0x40)
SKY_BOTTOM = (0x3A, 0x2A, 0x7A)
MOON = (0xF4, 0xE9, 0xB0)
ORANGE = (0xFF, 0x8A, 0x1F)
GREEN = (0x5C, 0xFF, 0x5C)
OUTLINE = (0x12, 0x0A, 0x20)
WHITE = (0xFF, 0xFF, 0xFF)
STONE = (0x4A, 0x45, 0x66)
PINK = (0xFF, 0x4F, 0xB8)
YELLOW = (0xFF, 0xE1, 0x4F)
BLUE = (0x4F, 0xC8, 0xFF)

# Space kept clear at the frame's edges for titles (televisions and cabinets crop the edge).
MARGIN = 40

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pictures"))
sys.dont_write_bytecode = True
import monsters  # noqa: E402  (the monsters as the pictures draw them)

# name in the manifest -> (output path in STAGE, width, height, seconds)
GAME_OVER = ("data4.dpk::GameOver.m2v", "data4/GameOver.m2v", 800, 600, 5.0)
CONGRATULATIONS = ("data4.dpk::Congratulations.m2v", "data4/Congratulations.m2v", 800, 600,
                   7.0)
ATTRACT = ("Attract/Attract.avi", "disk/Attract/Attract.avi", 640, 480, 32.0)
VIDEOS = [GAME_OVER, CONGRATULATIONS, ATTRACT]

SEQUENCE_END = b"\x00\x00\x01\xb7"


def rgb(c, a=1.0):
    return (c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, a)


def frame_count(seconds):
    return int(round(seconds * FPS))


# ---------------------------------------------------------------- scenery

def draw_backdrop(w, h, seed):
    """Graveyard at night: sky gradient, stars, big moon, hills, tombstones, a bare tree."""
    surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    cr = cairo.Context(surf)
    cr.scale(w / 800.0, h / 600.0)
    sky = cairo.LinearGradient(0, 0, 0, 600)
    sky.add_color_stop_rgba(0, *rgb(SKY_TOP))
    sky.add_color_stop_rgba(1, *rgb(SKY_BOTTOM))
    cr.set_source(sky)
    cr.paint()

    rng = random.Random(seed)
    for _ in range(90):
        x, y, r = rng.uniform(0, 800), rng.uniform(0, 380), rng.uniform(0.8, 2.2)
        cr.set_source_rgba(1, 1, 1, rng.uniform(0.4, 0.9))
        cr.arc(x, y, r, 0, 2 * math.pi)
        cr.fill()

    # Moon with a soft halo.
    mx, my = 620, 150
    halo = cairo.RadialGradient(mx, my, 60, mx, my, 190)
    halo.add_color_stop_rgba(0, *rgb(MOON, 0.45))
    halo.add_color_stop_rgba(1, *rgb(MOON, 0.0))
    cr.set_source(halo)
    cr.arc(mx, my, 190, 0, 2 * math.pi)
    cr.fill()
    cr.set_source_rgba(*rgb(MOON))
    cr.arc(mx, my, 95, 0, 2 * math.pi)
    cr.fill()
    cr.set_source_rgba(0.85, 0.78, 0.55, 0.6)
    for cx, cy, cr_ in ((590, 120, 18), (650, 185, 12), (640, 115, 8)):
        cr.arc(cx, cy, cr_, 0, 2 * math.pi)
        cr.fill()

    # Hills.
    for shade, base, amp, phase in ((0.55, 470, 35, 0.0), (1.0, 520, 25, 1.7)):
        cr.set_source_rgba(*rgb(tuple(int(c * shade + 0x12 * (1 - shade)) for c in (0x2A,
                                                                               0x1E, 0x55))))
        cr.move_to(0, 600)
        for x in range(0, 801, 20):
            cr.line_to(x, base - amp * math.sin(x / 130.0 + phase))
        cr.line_to(800, 600)
        cr.close_path()
        cr.fill()

    # Bare tree.
    cr.set_source_rgba(*rgb(OUTLINE))
    cr.set_line_cap(cairo.LINE_CAP_ROUND)

    def branch(x, y, angle, length, width, depth):
        if depth == 0:
            return
        x2, y2 = x + length * math.cos(angle), y - length * math.sin(angle)
        cr.set_line_width(width)
        cr.move_to(x, y)
        cr.line_to(x2, y2)
        cr.stroke()
        branch(x2, y2, angle + rng.uniform(0.3, 0.6), length * 0.7, width * 0.65, depth - 1)
        branch(x2, y2, angle - rng.uniform(0.3, 0.6), length * 0.7, width * 0.65, depth - 1)

    branch(110, 520, math.pi / 2, 110, 16, 6)

    # Tombstones.
    for x, y, sw, sh, tilt in ((230, 540, 60, 80, -0.08), (360, 555, 50, 62, 0.05),
                               (500, 545, 66, 86, 0.1), (690, 560, 56, 70, -0.05)):
        cr.save()
        cr.translate(x, y)
        cr.rotate(tilt)
        cr.move_to(-sw / 2, 0)
        cr.line_to(-sw / 2, -sh + sw / 2)
        cr.arc(0, -sh + sw / 2, sw / 2, math.pi, 2 * math.pi)
        cr.line_to(sw / 2, 0)
        cr.close_path()
        cr.set_source_rgba(*rgb(STONE))
        cr.fill_preserve()
        cr.set_source_rgba(*rgb(OUTLINE))
        cr.set_line_width(4)
        cr.stroke()
        cr.set_line_width(5)
        cr.move_to(0, -sh + 14)
        cr.line_to(0, -sh + 44)
        cr.move_to(-11, -sh + 24)
        cr.line_to(11, -sh + 24)
        cr.stroke()
        cr.restore()
    cr.set_source_rgba(*rgb(OUTLINE))
    cr.rectangle(0, 585, 800, 15)
    cr.fill()
    return surf


def outlined_text(cr, text, cx, cy, size, fill, outline_width, glow=None, max_width=None):
    """Centred bold text with a dark outline and an optional neon glow."""
    cr.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    cr.set_font_size(size)
    ext = cr.text_extents(text)
    if max_width and ext.width > max_width:
        size *= max_width / ext.width
        cr.set_font_size(size)
        ext = cr.text_extents(text)
    x = cx - ext.width / 2 - ext.x_bearing
    y = cy - ext.height / 2 - ext.y_bearing
    cr.new_path()
    cr.move_to(x, y)
    cr.text_path(text)
    path = cr.copy_path()
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    if glow:
        for width, alpha in ((outline_width * 5, 0.12), (outline_width * 3.2, 0.2),
                             (outline_width * 2.2, 0.35)):
            cr.new_path()
            cr.append_path(path)
            cr.set_source_rgba(*rgb(glow, alpha))
            cr.set_line_width(width)
            cr.stroke()
    cr.new_path()
    cr.append_path(path)
    cr.set_source_rgba(*rgb(OUTLINE))
    cr.set_line_width(outline_width * 2)
    cr.stroke_preserve()
    cr.set_source_rgba(*rgb(fill))
    cr.fill()
    cr.new_path()
    return size


def draw_ghost(cr, x, y, scale, alpha, t):
    cr.save()
    cr.translate(x, y)
    cr.scale(scale, scale)
    cr.move_to(-40, 20)
    cr.line_to(-40, -20)
    cr.arc(0, -20, 40, math.pi, 2 * math.pi)
    cr.line_to(40, 20)
    for i in range(4):
        wob = 8 * math.sin(t * 8 + i)
        cr.curve_to(40 - 20 * i - 5, 35 + wob, 40 - 20 * i - 15, 35 - wob, 40 - 20 * (i + 1),
                    20)
    cr.close_path()
    cr.set_source_rgba(0.95, 0.95, 1.0, alpha)
    cr.fill_preserve()
    cr.set_source_rgba(*rgb(OUTLINE, alpha))
    cr.set_line_width(4)
    cr.stroke()
    cr.set_source_rgba(*rgb(OUTLINE, alpha))
    for ex in (-14, 14):
        cr.arc(ex, -22, 7, 0, 2 * math.pi)
        cr.fill()
    cr.arc(0, 0, 9, 0, 2 * math.pi)
    cr.fill()
    cr.restore()


def draw_pumpkin(cr, x, y, r, t):
    cr.save()
    cr.translate(x, y)
    for dx, rx in ((-0.45, 0.6), (0.45, 0.6), (0.0, 0.62)):
        cr.save()
        cr.translate(dx * r, 0)
        cr.scale(rx, 0.9)
        cr.arc(0, 0, r, 0, 2 * math.pi)
        cr.restore()
        cr.set_source_rgba(*rgb(ORANGE))
        cr.fill_preserve()
        cr.set_source_rgba(*rgb(OUTLINE))
        cr.set_line_width(max(2.0, r * 0.06))
        cr.stroke()
    cr.set_source_rgba(*rgb(GREEN))
    cr.rectangle(-r * 0.1, -r * 1.15, r * 0.2, r * 0.3)
    cr.fill()
    glow = 0.7 + 0.3 * math.sin(t * 10)
    cr.set_source_rgba(1.0, 0.95, 0.3, glow)
    for sx in (-1, 1):
        cr.move_to(sx * r * 0.15, -r * 0.1)
        cr.line_to(sx * r * 0.5, -r * 0.1)
        cr.line_to(sx * r * 0.32, -r * 0.42)
        cr.close_path()
        cr.fill()
    cr.move_to(-r * 0.55, r * 0.2)
    for i in range(7):
        cr.line_to(-r * 0.55 + (i + 0.5) * r * 1.1 / 7, r * (0.3 if i % 2 else 0.5))
    cr.line_to(r * 0.55, r * 0.2)
    cr.curve_to(r * 0.3, r * 0.55, -r * 0.3, r * 0.55, -r * 0.55, r * 0.2)
    cr.fill()
    cr.restore()


# ---------------------------------------------------------------- the videos

def ease_out_bounce(p):
    if p < 1 / 2.75:
        return 7.5625 * p * p
    if p < 2 / 2.75:
        p -= 1.5 / 2.75
        return 7.5625 * p * p + 0.75
    if p < 2.5 / 2.75:
        p -= 2.25 / 2.75
        return 7.5625 * p * p + 0.9375
    p -= 2.625 / 2.75
    return 7.5625 * p * p + 0.984375


def game_over_frames(w, h, seconds):
    backdrop = draw_backdrop(w, h, 7)
    n = frame_count(seconds)
    words = ["GAME", "OVER"]
    for i in range(n):
        t = i / FPS
        surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
        cr = cairo.Context(surf)
        cr.set_source_surface(backdrop, 0, 0)
        cr.paint()
        # A ghost drifts across behind the words.
        draw_ghost(cr, -80 + t * 190, 330 + 25 * math.sin(t * 3), 1.3, 0.85, t)
        # The words drop in one after the other and bounce to rest.
        for k, word in enumerate(words):
            p = min(max((t - 0.2 - 0.45 * k) / 0.9, 0.0), 1.0)
            y = -120 + (190 + 150 * k + 120) * ease_out_bounce(p)
            outlined_text(cr, word, 400, y, 150, ORANGE, 7, glow=GREEN, max_width=620)
        # A lightning flash.
        if 2.6 <= t < 2.75 or 2.85 <= t < 2.95:
            cr.set_source_rgba(1, 1, 1, 0.45)
            cr.paint()
        # Fade to night at the end.
        if t > seconds - 0.8:
            cr.set_source_rgba(0, 0, 0, min((t - (seconds - 0.8)) / 0.8, 1.0) * 0.85)
            cr.paint()
        yield surf


def title_fit(cr, text, size, outline_width, room):
    """The font size at which text, with its outline and widest glow ring, fits `room` px."""
    cr.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    cr.set_font_size(size)
    ext = cr.text_extents(text)
    spill = outline_width * 5  # the widest glow ring reaches this far past the letters
    return size * min(1.0, (room - spill) / ext.width)


class Firework:
    """A rocket that climbs on a sparking trail and bursts into a shell of stars that fall,
    flicker and fade; some shells crackle into a second burst."""

    def __init__(self, rng, start, x, y, colours):
        self.start, self.x, self.y = start, x, y
        self.x0 = x + rng.uniform(-60, 60)
        self.climb = rng.uniform(0.5, 0.8)
        self.colours = colours
        self.stars = [(rng.uniform(0, 2 * math.pi), rng.uniform(230, 400), rng.uniform(0.9, 1.3),
                       rng.random()) for _ in range(rng.randint(56, 80))]
        self.crackle = rng.random() < 0.4
        self.seed = rng.random()

    def draw(self, cr, t, floor):
        age = t - self.start
        if age < 0:
            return
        if age < self.climb:  # the rocket
            p = age / self.climb
            e = 1 - (1 - p) ** 2
            px = self.x0 + (self.x - self.x0) * e
            py = floor + (self.y - floor) * e
            for k in range(8):
                q = max(0.0, e - k * 0.03)
                tx = self.x0 + (self.x - self.x0) * q
                ty = floor + (self.y - floor) * q
                cr.set_source_rgba(*rgb(YELLOW, 0.8 - k * 0.09))
                cr.arc(tx, ty, 3.0 - k * 0.3, 0, 2 * math.pi)
                cr.fill()
            cr.set_source_rgba(*rgb(WHITE))
            cr.arc(px, py, 3.5, 0, 2 * math.pi)
            cr.fill()
            return
        age -= self.climb
        life = 2.0
        if age > life:
            return
        if age < 0.12:  # the flash of the burst
            g = cairo.RadialGradient(self.x, self.y, 0, self.x, self.y, 90)
            g.add_color_stop_rgba(0, 1, 1, 0.9, 0.8 * (1 - age / 0.12))
            g.add_color_stop_rgba(1, 1, 1, 0.9, 0)
            cr.set_source(g)
            cr.arc(self.x, self.y, 90, 0, 2 * math.pi)
            cr.fill()
        fade = (1.0 - age / life) ** 1.5
        for i, (ang, speed, size, phase) in enumerate(self.stars):
            colour = self.colours[i % len(self.colours)]
            drag = (1 - math.exp(-2.2 * age)) / 2.2
            px = self.x + math.cos(ang) * speed * drag
            py = self.y + math.sin(ang) * speed * drag + 45 * age * age
            pdr = max(0.0, (1 - math.exp(-2.2 * (age - 0.08))) / 2.2)
            qx = self.x + math.cos(ang) * speed * pdr
            qy = self.y + math.sin(ang) * speed * pdr + 45 * max(age - 0.08, 0) ** 2
            flick = 0.6 + 0.4 * math.sin(40 * age + phase * 6.28)
            cr.set_line_cap(cairo.LINE_CAP_ROUND)
            cr.set_source_rgba(*rgb(colour, 0.85 * fade))
            cr.set_line_width(3.5 * size)
            cr.move_to(qx, qy)
            cr.line_to(px, py)
            cr.stroke()
            cr.set_source_rgba(*rgb(colour, 0.4 * fade * flick))
            cr.arc(px, py, 9 * size, 0, 2 * math.pi)
            cr.fill()
            cr.set_source_rgba(*rgb(colour, fade))
            cr.arc(px, py, 3.6 * size, 0, 2 * math.pi)
            cr.fill()
            cr.set_source_rgba(*rgb(WHITE, fade * flick))
            cr.arc(px, py, 1.8 * size, 0, 2 * math.pi)
            cr.fill()
            if self.crackle and 0.7 < age < 1.3 and (i + int(age * 30)) % 3 == 0:
                cr.set_source_rgba(*rgb(YELLOW, 0.9 * fade))
                for k in range(3):
                    a = phase * 6.28 + k * 2.1 + age * 9
                    cr.arc(px + 6 * math.cos(a), py + 6 * math.sin(a), 1.3, 0, 2 * math.pi)
                    cr.fill()


def congratulations_frames(w, h, seconds):
    """Fireworks over the graveyard and confetti, the title inside a 40-pixel margin."""
    backdrop = draw_backdrop(w, h, 11)
    n = frame_count(seconds)
    rng = random.Random(5)
    palettes = [(ORANGE, YELLOW), (GREEN, BLUE), (PINK, WHITE), (YELLOW, PINK), (BLUE, WHITE),
                (GREEN, YELLOW, PINK)]
    fireworks = []
    for k in range(16):
        start = -0.3 + k * 0.36 + rng.uniform(0, 0.15)
        # bursts in the band between the two titles, left and right of centre in turn
        x = rng.uniform(100, 360) if k % 2 == 0 else rng.uniform(440, 700)
        fireworks.append(Firework(rng, start, x, rng.uniform(220, 330), palettes[k % len(palettes)]))
    confetti = [(rng.uniform(0, 800), rng.uniform(-600, 0), rng.uniform(60, 140),
                 rng.uniform(0, 6.28), (ORANGE, GREEN, WHITE, MOON, PINK)[j % 5]) for j in range(80)]
    cr0 = cairo.Context(cairo.ImageSurface(cairo.FORMAT_ARGB32, 8, 8))
    room = w - 2 * MARGIN
    big = title_fit(cr0, "CONGRATULATIONS!", 84, 6, room / 1.05)
    win = title_fit(cr0, "YOU WIN!", 72, 5, room / 1.05)
    for i in range(n):
        t = i / FPS
        surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
        cr = cairo.Context(surf)
        cr.set_source_surface(backdrop, 0, 0)
        cr.paint()
        for fw in fireworks:
            fw.draw(cr, t, 600)
        for cx, cy, speed, spin, colour in confetti:
            y = cy + speed * t
            if 0 <= y <= 600:
                cr.save()
                cr.translate(cx + 12 * math.sin(t * 3 + spin), y)
                cr.rotate(spin + t * 4)
                cr.set_source_rgba(*rgb(colour))
                cr.rectangle(-5, -3, 10, 6)
                cr.fill()
                cr.restore()
        pulse = 1.0 + 0.05 * math.sin(t * 6)
        grow = max(min(t / 0.6, 1.0), 0.05)
        outlined_text(cr, "CONGRATULATIONS!", 400, 110, big * pulse * grow, ORANGE, 6, glow=GREEN)
        if t > 0.8:
            outlined_text(cr, "YOU WIN!", 400, 490, win * pulse, GREEN, 5, glow=ORANGE)
        if t > seconds - 0.6:
            cr.set_source_rgba(0, 0, 0, min((t - (seconds - 0.6)) / 0.6, 1.0) * 0.6)
            cr.paint()
        yield surf


ATTRACT_CAST = ["pumpkin", "blobby", "devil", "clown", "medusa", "ghosty", "vamp", "wolfy",
                "mummy", "franky"]


def attract_frames(w, h, seconds):
    """The attract loop, in scenes that join end to start: the title with the monsters dancing
    along the hill; the monsters one by one, each with its name; the offer (play, win cash);
    back to the title."""
    backdrop = draw_backdrop(w, h, 3)
    n = frame_count(seconds)
    k = w / 800.0
    scene_title = 8.0
    per_monster = 1.6
    scene_cast = per_monster * len(ATTRACT_CAST)
    # whole cycles over the loop, so the title scene meets itself where the loop joins
    bob = 2 * math.pi * round(seconds * 4 / (2 * math.pi)) / seconds
    wave = 2 * math.pi * round(seconds * 5 / (2 * math.pi)) / seconds
    for i in range(n):
        t = i / FPS
        surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
        cr = cairo.Context(surf)
        cr.set_source_surface(backdrop, 0, 0)
        cr.paint()
        cr.save()
        cr.scale(k, k)  # drawn on the 800 x 600 plan
        if t < scene_title or t >= seconds - 2.0:
            # title, the whole cast bobbing in a row along the hill
            for j, kind in enumerate(ATTRACT_CAST):
                x = 70 + j * 73
                y = 470 + 14 * math.sin(t * bob + j * 0.8)
                monsters.draw(cr, kind, x, y, 66)
            for j, ch in enumerate("GRAVEBEAT"):
                y = 120 + 10 * math.sin(t * wave - j * 0.6)
                outlined_text(cr, ch, 176 + j * 56, y, 80, ORANGE, 5, glow=GREEN)
            outlined_text(cr, "THE MONSTER QUIZ", 400, 210, 34, GREEN, 3)
            if int(t * 2) % 2 == 0:
                outlined_text(cr, "PLAY NOW!", 400, 300, 52, YELLOW, 4, glow=ORANGE)
        elif t < scene_title + scene_cast:
            u = t - scene_title
            j = int(u / per_monster)
            v = u - j * per_monster
            kind = ATTRACT_CAST[j]
            # each monster bounces in from the side, says hello, and leaves the other way
            side = 1 if j % 2 == 0 else -1
            if v < 0.35:
                x = 400 + side * 600 * (1 - v / 0.35) ** 2
            elif v > per_monster - 0.3:
                x = 400 - side * 600 * ((v - (per_monster - 0.3)) / 0.3) ** 2
            else:
                x = 400
            y = 300 + 20 * math.sin(v * 9)
            size = 260 * (1 + 0.04 * math.sin(v * 12))
            monsters.draw(cr, kind, x, y, size)
            name = kind.upper().replace("FRANKY", "FRANKIE")
            outlined_text(cr, name, x, 520, 64, WHITE, 4, glow=ORANGE)
            outlined_text(cr, "COLLECT THE MONSTERS!", 400, 70, 40, GREEN, 3)
        else:
            # the offer: questions, monsters, cash
            u = t - scene_title - scene_cast
            for j, kind in enumerate(ATTRACT_CAST):
                ang = u * 0.8 + j * 2 * math.pi / len(ATTRACT_CAST)
                monsters.draw(cr, kind, 400 + 300 * math.cos(ang), 330 + 170 * math.sin(ang), 70)
            lines = [("ANSWER QUESTIONS", WHITE), ("COLLECT MONSTERS", GREEN), ("WIN CASH PRIZES!", YELLOW)]
            for m, (text, colour) in enumerate(lines):
                if u > 0.6 * m:
                    outlined_text(cr, text, 400, 250 + 80 * m, 50, colour, 4, glow=ORANGE)
        cr.restore()
        yield surf


# ---------------------------------------------------------------- encoding

def encode(frames, w, h, out_path, extra_inputs, codec_args):
    os.makedirs(os.path.dirname(out_path), exist_ok=True)
    cmd = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt",
           "bgra", "-s", "%dx%d" % (w, h), "-r", str(FPS), "-i", "-"] + extra_inputs + \
        codec_args + ["-threads", "1", "-fflags", "+bitexact", "-flags", "+bitexact",
                      out_path]
    proc = subprocess.Popen(cmd, stdin=subprocess.PIPE)
    try:
        for surf in frames:
            surf.flush()
            proc.stdin.write(bytes(surf.get_data()))
    finally:
        proc.stdin.close()
    if proc.wait() != 0:
        raise RuntimeError("ffmpeg failed for %s" % out_path)


def build_mpeg(video, frames_fn, stage):
    _name, rel, w, h, seconds = video
    out = os.path.join(stage, rel)
    encode(frames_fn(w, h, seconds), w, h, out, [],
           ["-c:v", "mpeg2video", "-q:v", "3", "-g", "12", "-bf", "2", "-pix_fmt", "yuv420p",
            "-f", "mpeg2video"])
    # Close the stream with a sequence end code, so that a decoder hands out the last
    # pictures it holds back.
    with open(out, "rb") as f:
        data = f.read()
    if not data.endswith(SEQUENCE_END):
        with open(out, "ab") as f:
            f.write(SEQUENCE_END)


def load_sounds_module():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sounds", "build.py")
    sys.dont_write_bytecode = True  # leave no cache files in the source tree
    found = importlib.util.spec_from_file_location("gravebeat_sounds", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def attract_sound(seconds, path):
    """The attract video's sound track: the bonus-game music under a spoken invitation that
    comes round twice."""
    snd = load_sounds_module()
    rate = snd.RATE
    piece, _bars = snd.music.bonus(passes=1)
    music = snd.smf.render(piece, rate).mean(axis=1)
    voice = snd.speak("Gravebeat! Play if you dare!", "en-us+Demonic", 120, 30,
                      ["pitch", "-300", "pad", "0", "0.5", "reverb", "40"])
    voice = snd.trim_silence(voice)
    n = int(seconds * rate)
    track = np.zeros(n)
    m = music[:n]
    track[:len(m)] += 0.5 * m / np.max(np.abs(m))
    for at_s in (0.8, seconds - 6.0):
        start = int(at_s * rate)
        v = voice[: n - start]
        track[start:start + len(v)] += 0.8 * v / np.max(np.abs(v))
    track = snd.normalise(snd.fade(track, 0.01, 1.0, rate), snd.MUSIC)
    snd.write_wav(path, track, rate)


def build_attract(stage):
    _name, rel, w, h, seconds = ATTRACT
    with tempfile.TemporaryDirectory() as tmp_dir:
        wav = os.path.join(tmp_dir, "attract-sound.wav")
        attract_sound(seconds, wav)
        encode(attract_frames(w, h, seconds), w, h, os.path.join(stage, rel), ["-i", wav],
               ["-map", "0:v", "-map", "1:a", "-c:v", "mpeg4", "-q:v", "4", "-g", "24",
                "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-shortest", "-f", "avi"])


JOBS = ["GameOver", "Congratulations", "Attract"]


def build_video(name, stage):
    if name == "GameOver":
        build_mpeg(GAME_OVER, game_over_frames, stage)
    elif name == "Congratulations":
        build_mpeg(CONGRATULATIONS, congratulations_frames, stage)
    else:
        build_attract(stage)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="staging folder")
    args = parser.parse_args()
    stage = args.out
    for sub in ("data4", "disk/Attract", "manifest"):
        os.makedirs(os.path.join(stage, sub), exist_ok=True)

    # Separate processes: cairo's font rendering is not repeatable byte for byte when
    # threads of one process draw text at the same time.
    failed = False
    with concurrent.futures.ProcessPoolExecutor(max_workers=2) as pool:
        jobs = {pool.submit(build_video, name, stage): name for name in JOBS}
        for job in concurrent.futures.as_completed(jobs):
            try:
                job.result()
            except Exception as err:
                print("video %s failed: %s" % (jobs[job], err), file=sys.stderr)
                failed = True
    if failed:
        sys.exit(1)
    with open(os.path.join(stage, "manifest", "videos.txt"), "w") as f:
        f.write("".join("%s\tvideo\n" % v[0] for v in VIDEOS))


if __name__ == "__main__":
    main()
