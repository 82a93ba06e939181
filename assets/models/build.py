#!/usr/bin/python3
"""Builds the game's 3D models as DirectX .x text files, with the pictures only they use.

    /usr/bin/python3 assets/models/build.py --out STAGE [--placeholders]

Writes STAGE/data2/<model and texture files> and STAGE/manifest/models.txt. With --placeholders
it also writes plain stand-ins for the pictures other asset areas draw (used by the tests, which
load the models on their own). Sizes, orientations and the texture layouts are described in
README.md and TEXTURES.md beside this file.
"""

import argparse
import math
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import textures  # noqa: E402
from xfile import Mesh, write_x  # noqa: E402

# Board segment: a slab whose face (towards -z, picture top towards +y) is a trapezoid, wide at
# the outer edge of the ring (bottom) and narrower at the inner edge (top), so that forty of them
# sit side by side on the ring of radius 141. The picture is projected straight onto the face
# (u across the full outer width), so the picture's corners at the top are cut a little.
SEGMENT_OUTER_WIDTH = 22.0
SEGMENT_INNER_WIDTH = 18.5
SEGMENT_LENGTH = 40.0
SEGMENT_THICKNESS = 2.0

# Points drum: axis along x; the body's width plus the axle stubs make the model's x extent,
# so that drums placed at "previous x + width - 1.5" (scaled by 8.32) have their bodies touching.
SPINDLE_RADIUS = 0.49
SPINDLE_WIDTH = 0.937
SPINDLE_BODY_WIDTH = SPINDLE_WIDTH - 1.5 / 8.32
SPINDLE_SIDES = 40

DISC_RADIUS = 5.0
DISC_THICKNESS = 1.0
CARD_WIDTH = 10.0
CARD_HEIGHT = 12.5
CARD_THICKNESS = 0.6

# Graveyard in the middle of the ring (model units; the game scales it by 1.06).
GROUND_RADIUS = 112.0
FENCE_RADIUS = 113.0
FENCE_HEIGHT = 10.0
FENCE_GAP = (279.5, 297.0)  # the gateway between the two gate posts, degrees round the ring
SMOKE_POINT = (-4.391, 91.803, 26.225)
# The ring's bed on the board axis: its depth (a sunk segment's face comes to -12) and radii
# (the segments reach from 121 to 161).
RING_BED_DEPTH = -14.0
RING_BED_RADII = (118.0, 164.0)  # top of the chimney, where the game starts the smoke

# Gates: hinge post at the origin, the leaf along +z (standing open into the yard).
GATE_LEAF_LENGTH = 15.1
GATE_HEIGHT = 18.0
GATE_POST = 1.4

TEXTURE_SEGMENT = "segment blank.png"
TEXTURE_SPINDLE = "spindle digits.png"
TEXTURE_CENTRE = "board centre.png"
TEXTURE_FENCE = "small fence new 1.tga"
TEXTURE_GATE = "graveyard gate.tga"
TEXTURE_TV_SCREEN = "tv screen.png"
TEXTURE_TV_CABINET = "tv cabinet.png"
TEXTURE_TORCH_BUTTON = "red-button.png"
TEXTURE_TORCH_BODY = "torch body.png"
TEXTURE_PIECE_FACE = "bonus piece blank.png"
TEXTURE_DISC_BACK = "bonus disc back.png"
TEXTURE_CARD_BACK = "bonus card back.png"

# Pictures drawn by other asset areas that a model names (stand-ins with --placeholders).
EXTERNAL_TEXTURES = {TEXTURE_TORCH_BUTTON: (128, 128)}

# Atlas regions of "board centre.png" (u0, v0, u1, v1).
GRASS = (0.01, 0.01, 0.49, 0.49)
STONE = (0.51, 0.01, 0.99, 0.49)
ROOF = (0.01, 0.51, 0.49, 0.99)
DOOR = (0.51, 0.51, 0.74, 0.74)
WINDOW = (0.76, 0.51, 0.99, 0.74)
GRAVE = (0.51, 0.76, 0.74, 0.99)
DARK = (0.76, 0.76, 0.99, 0.99)


def rad(a):
    return math.radians(a)


def cylinder(mesh, mat, axis, r0, r1, a0, a1, radius, sides, uv_fn, caps=None, start=0.0):
    """A cylinder (or cone when radius is a pair) along axis 'x', 'y' or 'z' from a0 to a1.

    uv_fn(angle_fraction, along_fraction) gives the side's texture coordinates; caps, when
    given, is (material, uv_fn(cos, sin)) for the two end discs. start turns the seam."""
    rad0, rad1 = radius if isinstance(radius, tuple) else (radius, radius)

    def point(ang, along, rr):
        c, s = math.cos(ang) * rr, math.sin(ang) * rr
        if axis == "x":
            return (along, r0 + c, r1 + s)
        if axis == "y":
            return (r0 + c, along, r1 + s)
        return (r0 + c, r1 + s, along)

    def direction(ang):
        c, s = math.cos(ang), math.sin(ang)
        if axis == "x":
            return (0.0, c, s)
        if axis == "y":
            return (c, 0.0, s)
        return (c, s, 0.0)

    for k in range(sides):
        t0, t1 = k / sides, (k + 1) / sides
        g0, g1 = start + 2 * math.pi * t0, start + 2 * math.pi * t1
        pts = [point(g0, a0, rad0), point(g0, a1, rad1), point(g1, a1, rad1), point(g1, a0, rad0)]
        uvs = [uv_fn(t0, 0.0), uv_fn(t0, 1.0), uv_fn(t1, 1.0), uv_fn(t1, 0.0)]
        mid = direction((g0 + g1) / 2)
        nrm = [direction(g0), direction(g0), direction(g1), direction(g1)]
        mesh.poly(mat, pts, uvs, mid, nrm)
    if caps:
        cap_mat, cap_uv = caps
        for along, rr, sign in ((a0, rad0, -1.0), (a1, rad1, 1.0)):
            if rr <= 0:
                continue
            ring = [start + 2 * math.pi * k / sides for k in range(sides)]
            pts = [point(g, along, rr) for g in ring]
            uvs = [cap_uv(math.cos(g), math.sin(g)) for g in ring]
            out = {"x": (sign, 0.0, 0.0), "y": (0.0, sign, 0.0), "z": (0.0, 0.0, sign)}[axis]
            mesh.poly(cap_mat, pts, uvs, out)


def beam(mesh, mat, a, b, half, uvrect):
    """A square beam of half-width 'half' from point a to point b."""
    d = [b[i] - a[i] for i in range(3)]
    length = math.sqrt(sum(c * c for c in d))
    f = [c / length for c in d]
    ref = (0.0, 0.0, 1.0) if abs(f[2]) < 0.9 else (1.0, 0.0, 0.0)
    s1 = [f[1] * ref[2] - f[2] * ref[1], f[2] * ref[0] - f[0] * ref[2], f[0] * ref[1] - f[1] * ref[0]]
    n1 = math.sqrt(sum(c * c for c in s1))
    s1 = [c / n1 for c in s1]
    s2 = [f[1] * s1[2] - f[2] * s1[1], f[2] * s1[0] - f[0] * s1[2], f[0] * s1[1] - f[1] * s1[0]]
    u0, v0, u1, v1 = uvrect
    corners = [(1, 1), (-1, 1), (-1, -1), (1, -1)]

    def at(p, c):
        return tuple(p[i] + half * (c[0] * s1[i] + c[1] * s2[i]) for i in range(3))

    for k in range(4):
        c0, c1 = corners[k], corners[(k + 1) % 4]
        pts = [at(a, c0), at(b, c0), at(b, c1), at(a, c1)]
        out = tuple((c0[0] + c1[0]) * s1[i] + (c0[1] + c1[1]) * s2[i] for i in range(3))
        mesh.poly(mat, pts, [(u0, v1), (u0, v0), (u1, v0), (u1, v1)], out)
    for p, sign in ((a, -1.0), (b, 1.0)):
        mesh.poly(mat, [at(p, c) for c in corners], [(u0, v0), (u1, v0), (u1, v1), (u0, v1)],
                  tuple(sign * c for c in f))


def region(r, u, v):
    """Point (u, v) in 0..1 of an atlas region."""
    return (r[0] + (r[2] - r[0]) * u, r[1] + (r[3] - r[1]) * v)


def make_segment():
    mesh = Mesh("Segment")
    mat = mesh.material("SegmentFace", TEXTURE_SEGMENT)
    hw_out, hw_in = SEGMENT_OUTER_WIDTH / 2, SEGMENT_INNER_WIDTH / 2
    hl, ht = SEGMENT_LENGTH / 2, SEGMENT_THICKNESS / 2

    def uv(x, y):
        return (x / SEGMENT_OUTER_WIDTH + 0.5, 0.5 - y / SEGMENT_LENGTH)

    outline = [(-hw_out, -hl), (-hw_in, hl), (hw_in, hl), (hw_out, -hl)]
    front = [(x, y, -ht) for x, y in outline]
    back = [(x, y, ht) for x, y in outline]
    mesh.poly(mat, front, [uv(x, y) for x, y in outline], (0, 0, -1))
    mesh.poly(mat, back, [uv(x, y) for x, y in outline], (0, 0, 1))
    # Sides show the picture's own border (its rim), about 10 pixels inside the edge.
    def rim(p):
        return uv(p[0] * 0.96, p[1] * 0.96)

    for k in range(4):
        a, b = outline[k], outline[(k + 1) % 4]
        mx, my = (a[0] + b[0]) / 2, (a[1] + b[1]) / 2
        pts = [(a[0], a[1], -ht), (a[0], a[1], ht), (b[0], b[1], ht), (b[0], b[1], -ht)]
        mesh.poly(mat, pts, [rim(a), rim(a), rim(b), rim(b)], (mx, my, 0.0))
    return mesh


def make_spindle():
    mesh = Mesh("Spindle")
    mat = mesh.material("SpindleDigits", TEXTURE_SPINDLE)
    rim = (0.03, 0.5)
    hb, hw = SPINDLE_BODY_WIDTH / 2, SPINDLE_WIDTH / 2

    # The body: the surface point at angle a is (0, -sin a, -cos a) * r, so that a turn of the
    # drum by a about x brings it to the front (-z). Digit d is centred on a = 36 d and the strip
    # runs down the picture as a grows: v = (a + 18) / 360.
    n = SPINDLE_SIDES
    for k in range(n):
        a0 = -18.0 + 360.0 * k / n
        a1 = -18.0 + 360.0 * (k + 1) / n

        def p(a, x):
            return (x, -math.sin(rad(a)) * SPINDLE_RADIUS, -math.cos(rad(a)) * SPINDLE_RADIUS)

        def d(a):
            return (0.0, -math.sin(rad(a)), -math.cos(rad(a)))

        pts = [p(a0, -hb), p(a0, hb), p(a1, hb), p(a1, -hb)]
        uvs = [(0.08, (a0 + 18) / 360), (1.0, (a0 + 18) / 360), (1.0, (a1 + 18) / 360),
               (0.08, (a1 + 18) / 360)]
        mesh.poly(mat, pts, uvs, d((a0 + a1) / 2), [d(a0), d(a0), d(a1), d(a1)])
    cap = (mat, lambda c, s: rim)
    ring = [rad(360.0 * k / n) for k in range(n)]
    for x, sign in ((-hb, -1.0), (hb, 1.0)):
        mesh.poly(mat, [(x, math.cos(g) * SPINDLE_RADIUS, math.sin(g) * SPINDLE_RADIUS)
                        for g in ring], [rim] * n, (sign, 0.0, 0.0))
    # Axle stubs reaching into the neighbouring drums.
    cylinder(mesh, mat, "x", 0.0, 0.0, -hw, -hb, 0.15, 12, lambda t, s: rim, cap)
    cylinder(mesh, mat, "x", 0.0, 0.0, hb, hw, 0.15, 12, lambda t, s: rim, cap)
    return mesh


def make_piece(name, round_shape):
    """Bonus disc or card, lying in the xz plane: the face looks down (-y) with the picture's top
    towards -z, the back looks up (+y). Turned by (90, 0, 0) the face looks at the viewer (-z)
    upright; turned by (90, 180, 0) the back does."""
    mesh = Mesh(name)
    face = mesh.material("PieceFace", TEXTURE_PIECE_FACE)
    back = mesh.material("PieceBack", TEXTURE_CARD_BACK if not round_shape else TEXTURE_DISC_BACK)
    if round_shape:
        w, h, t = 2 * DISC_RADIUS, 2 * DISC_RADIUS, DISC_THICKNESS
        n = 48
        outline = [(DISC_RADIUS * math.cos(2 * math.pi * k / n), DISC_RADIUS * math.sin(2 * math.pi * k / n))
                   for k in range(n)]
    else:
        w, h, t = CARD_WIDTH, CARD_HEIGHT, CARD_THICKNESS
        # Rounded corners, five steps each.
        r = 1.0
        outline = []
        for cx, cz, start in ((w / 2 - r, h / 2 - r, 0), (-w / 2 + r, h / 2 - r, 90),
                              (-w / 2 + r, -h / 2 + r, 180), (w / 2 - r, -h / 2 + r, 270)):
            for k in range(6):
                g = rad(start + 90.0 * k / 5)
                outline.append((cx + r * math.cos(g), cz + r * math.sin(g)))
    ht = t / 2
    mesh.poly(face, [(x, -ht, z) for x, z in outline],
              [(x / w + 0.5, z / h + 0.5) for x, z in outline], (0, -1, 0))
    mesh.poly(back, [(x, ht, z) for x, z in outline],
              [(-x / w + 0.5, z / h + 0.5) for x, z in outline], (0, 1, 0))
    m = len(outline)
    for k in range(m):
        a, b = outline[k], outline[(k + 1) % m]
        out = ((a[0] + b[0]) / 2, 0.0, (a[1] + b[1]) / 2)
        pts = [(a[0], -ht, a[1]), (a[0], ht, a[1]), (b[0], ht, b[1]), (b[0], -ht, b[1])]
        uvs = [(k / m, 0.02), (k / m, 0.04), ((k + 1) / m, 0.04), ((k + 1) / m, 0.02)]
        mesh.poly(back, pts, uvs, out)
    return mesh


def make_centre():
    mesh = Mesh("CentreOfBoard")
    mat = mesh.material("Graveyard", TEXTURE_CENTRE)
    fence = mesh.material("Fence", TEXTURE_FENCE)

    # Ground: a disc of grass.
    n = 48
    ring = [2 * math.pi * k / n for k in range(n)]
    pts = [(GROUND_RADIUS * math.cos(g), 0.0, GROUND_RADIUS * math.sin(g)) for g in ring]
    mesh.poly(mat, pts, [region(GRASS, 0.5 + 0.5 * math.cos(g), 0.5 - 0.5 * math.sin(g)) for g in ring],
              (0, 1, 0))

    # The ring's bed: a stone floor below the segments (the game places this model 1.91 up and
    # scales it by 1.06 on the board axis). A segment sunk 12 into the board (the skill stop)
    # then shows the bottom of its socket, not the night below the ring.
    bed_y = (RING_BED_DEPTH - 1.91) / 1.06
    inner, outer = RING_BED_RADII[0] / 1.06, RING_BED_RADII[1] / 1.06
    for k in range(n):
        g0, g1 = ring[k], ring[(k + 1) % n]
        pts = [(inner * math.cos(g0), bed_y, inner * math.sin(g0)),
               (outer * math.cos(g0), bed_y, outer * math.sin(g0)),
               (outer * math.cos(g1), bed_y, outer * math.sin(g1)),
               (inner * math.cos(g1), bed_y, inner * math.sin(g1))]
        mesh.poly(mat, pts, [region(STONE, 0, 0), region(STONE, 0, 1), region(STONE, 1, 1), region(STONE, 1, 0)],
                  (0, 1, 0))

    # Chapel with a tall chimney tower; the door looks towards -z.
    mesh.box(mat, (-18.0, 0.0, 8.0), (18.0, 34.0, 48.0), STONE)
    for x0, x1 in ((-20.0, 0.0), (0.0, 20.0)):
        ex = x0 if x0 < 0 else x1
        pts = [(ex, 34.0, 6.0), (0.0, 50.0, 6.0), (0.0, 50.0, 50.0), (ex, 34.0, 50.0)]
        mesh.poly(mat, pts, [region(ROOF, 0, 1), region(ROOF, 0, 0), region(ROOF, 1, 0), region(ROOF, 1, 1)],
                  (ex, 16.0, 0.0))
        mesh.poly(mat, pts, [region(ROOF, 0, 1), region(ROOF, 0, 0), region(ROOF, 1, 0), region(ROOF, 1, 1)],
                  (-ex, -16.0, 0.0))
    for z, sign in ((8.0, -1.0), (48.0, 1.0)):
        mesh.poly(mat, [(-18.0, 34.0, z), (0.0, 50.0, z), (18.0, 34.0, z)],
                  [region(STONE, 0, 1), region(STONE, 0.5, 0), region(STONE, 1, 1)], (0, 0, sign))
    mesh.poly(mat, [(-6.0, 0.0, 7.9), (-6.0, 18.0, 7.9), (6.0, 18.0, 7.9), (6.0, 0.0, 7.9)],
              [region(DOOR, 0, 1), region(DOOR, 0, 0), region(DOOR, 1, 0), region(DOOR, 1, 1)], (0, 0, -1))
    for x, sign in ((-18.1, -1.0), (18.1, 1.0)):
        for zc in (18.0, 38.0):
            mesh.poly(mat, [(x, 12.0, zc - 4), (x, 26.0, zc - 4), (x, 26.0, zc + 4), (x, 12.0, zc + 4)],
                      [region(WINDOW, 0, 1), region(WINDOW, 0, 0), region(WINDOW, 1, 0), region(WINDOW, 1, 1)],
                      (sign, 0, 0))
    sx, sy, sz = SMOKE_POINT
    mesh.box(mat, (sx - 7.0, 0.0, sz - 7.0), (sx + 7.0, 78.0, sz + 7.0), STONE)
    mesh.poly(mat, [(sx - 4, 58.0, sz - 7.1), (sx - 4, 70.0, sz - 7.1), (sx + 4, 70.0, sz - 7.1), (sx + 4, 58.0, sz - 7.1)],
              [region(WINDOW, 0, 1), region(WINDOW, 0, 0), region(WINDOW, 1, 0), region(WINDOW, 1, 1)], (0, 0, -1))
    mesh.box(mat, (sx - 8.5, 76.0, sz - 8.5), (sx + 8.5, 79.0, sz + 8.5), DARK)
    mesh.box(mat, (sx - 3.0, 79.0, sz - 3.0), (sx + 3.0, sy, sz + 3.0), DARK)

    # Gravestones round the chapel, facing the ring.
    stones = [(200, 55), (215, 80), (230, 60), (245, 88), (255, 45), (262, 72), (318, 70), (330, 48),
              (340, 90), (352, 62), (10, 85), (25, 58), (160, 85), (140, 62), (120, 88), (100, 70),
              (60, 80), (75, 55), (300, 92), (185, 92)]
    for i, (ang, dist) in enumerate(stones):
        g = rad(ang)
        cx, cz = dist * math.cos(g), dist * math.sin(g)
        hgt = 7.0 + (i * 37 % 5)
        first = len(mesh.positions)
        mesh.box(mat, (-3.0, 0.0, -0.8), (3.0, hgt, 0.8), GRAVE)
        mesh.box(mat, (-3.8, 0.0, -1.4), (3.8, 1.2, 1.4), DARK)
        # Turn the stone so its front faces outwards (towards the ring), then move it there.
        turn = math.atan2(-math.cos(g), -math.sin(g))
        c, s = math.cos(turn), math.sin(turn)
        mesh.transformed(first, lambda p: (p[0] * c + p[2] * s + cx, p[1], -p[0] * s + p[2] * c + cz),
                         lambda v: (v[0] * c + v[2] * s, v[1], -v[0] * s + v[2] * c))

    # Fence round the yard, open between the gate posts.
    step = 5.0
    a = FENCE_GAP[1]
    while a < FENCE_GAP[0] + 360.0 - 1e-6:
        b = min(a + step, FENCE_GAP[0] + 360.0)
        g0, g1 = rad(a), rad(b)
        p0 = (FENCE_RADIUS * math.cos(g0), 0.0, FENCE_RADIUS * math.sin(g0))
        p1 = (FENCE_RADIUS * math.cos(g1), 0.0, FENCE_RADIUS * math.sin(g1))
        span = (b - a) / step
        pts = [p0, (p0[0], FENCE_HEIGHT, p0[2]), (p1[0], FENCE_HEIGHT, p1[2]), p1]
        mid = rad((a + b) / 2)
        mesh.poly(fence, pts, [(0, 1), (0, 0), (span, 0), (span, 1)], (math.cos(mid), 0.0, math.sin(mid)))
        a = b
    return mesh


def make_gate(name, mirrored):
    mesh = Mesh(name)
    mat = mesh.material("Gate", TEXTURE_GATE)
    post = (0.76, 0.01, 0.99, 0.99)
    mesh.box(mat, (-GATE_POST, 0.0, -GATE_POST), (GATE_POST, GATE_HEIGHT + 4.0, GATE_POST), post)
    mesh.box(mat, (-GATE_POST - 0.4, GATE_HEIGHT + 4.0, -GATE_POST - 0.4),
             (GATE_POST + 0.4, GATE_HEIGHT + 5.0, GATE_POST + 0.4), post)
    u0, u1 = (0.74, 0.0) if mirrored else (0.0, 0.74)
    z0, z1 = GATE_POST, GATE_LEAF_LENGTH
    pts = [(0.0, 0.5, z0), (0.0, GATE_HEIGHT, z0), (0.0, GATE_HEIGHT, z1), (0.0, 0.5, z1)]
    mesh.poly(mat, pts, [(u1, 1), (u1, 0), (u0, 0), (u0, 1)], (-1.0 if not mirrored else 1.0, 0, 0))
    return mesh


def make_tv():
    mesh = Mesh("Television")
    screen = mesh.material("Screen", TEXTURE_TV_SCREEN)
    cab = mesh.material("Cabinet", TEXTURE_TV_CABINET)
    body = (0.02, 0.02, 0.98, 0.48)
    frame = (0.02, 0.52, 0.48, 0.98)
    knobs = (0.52, 0.52, 0.98, 0.98)
    # The screen first: material 0 is where the game attaches the video.
    sx0, sx1, sy0, sy1, sz = -21.0, 15.0, -45.5, -18.5, -18.1
    mesh.poly(screen, [(sx0, sy0, sz), (sx0, sy1, sz), (sx1, sy1, sz), (sx1, sy0, sz)],
              [(0, 1), (0, 0), (1, 0), (1, 1)], (0, 0, -1))
    mesh.box(cab, (-25.0, -52.0, -18.0), (25.0, -12.0, 18.0), body)
    mesh.poly(cab, [(-24.0, -51.0, -18.05), (-24.0, -13.0, -18.05), (16.5, -13.0, -18.05), (16.5, -51.0, -18.05)],
              [region(frame, 0, 1), region(frame, 0, 0), region(frame, 1, 0), region(frame, 1, 1)], (0, 0, -1))
    mesh.poly(cab, [(17.0, -51.0, -18.05), (17.0, -13.0, -18.05), (24.0, -13.0, -18.05), (24.0, -51.0, -18.05)],
              [region(knobs, 0, 1), region(knobs, 0, 0), region(knobs, 1, 0), region(knobs, 1, 1)], (0, 0, -1))
    for x in (-20.0, 20.0):
        for z in (-13.0, 13.0):
            mesh.box(cab, (x - 1.5, -58.0, z - 1.5), (x + 1.5, -52.0, z + 1.5), frame)
    # Rabbit-ear aerial.
    beam(mesh, cab, (0.0, -12.0, 4.0), (-13.0, 0.0, 6.0), 0.5, frame)
    beam(mesh, cab, (0.0, -12.0, 4.0), (11.0, 2.0, 6.0), 0.5, frame)
    return mesh


def make_torch():
    """The skill-stop torch lever: a round button hub at the pivot (origin) facing -z, an arm
    hanging down (-y) and the lamp head at its end."""
    mesh = Mesh("Torch")
    button = mesh.material("Button", TEXTURE_TORCH_BUTTON, emissive=(0.35, 0.35, 0.35))
    body = mesh.material("TorchBody", TEXTURE_TORCH_BODY, emissive=(0.3, 0.3, 0.3))
    metal = lambda t, s: (0.1 + 0.8 * t, 0.1 + 0.3 * s)
    glass = lambda t, s: (0.1 + 0.8 * t, 0.6 + 0.3 * s)
    n = 32
    ring = [2 * math.pi * k / n for k in range(n)]
    hub_r = 7.0
    mesh.poly(button, [(hub_r * math.cos(g), hub_r * math.sin(g), -1.6) for g in ring],
              [(0.5 + 0.5 * math.cos(g), 0.5 - 0.5 * math.sin(g)) for g in ring], (0, 0, -1))
    cylinder(mesh, body, "z", 0.0, 0.0, -1.5, 2.0, hub_r + 0.6, n, metal,
             (body, lambda c, s: (0.5, 0.3)))
    beam(mesh, body, (0.0, -6.0, 0.5), (0.0, -28.0, 0.5), 1.2, (0.1, 0.1, 0.9, 0.45))
    cylinder(mesh, body, "y", 0.0, 0.5, -34.0, -27.0, 4.0, 24, metal, (body, lambda c, s: (0.5, 0.3)))
    cylinder(mesh, body, "y", 0.0, 0.5, -39.0, -34.0, (6.0, 4.0), 24, glass,
             (body, lambda c, s: (0.5 + 0.4 * c, 0.75 + 0.2 * s)))
    return mesh


MODELS = [
    ("segment.x", make_segment),
    ("centre of board.X", make_centre),
    ("left gate.X", lambda: make_gate("LeftGate", False)),
    ("right gate.X", lambda: make_gate("RightGate", True)),
    ("spindle.x", make_spindle),
    ("torch.x", make_torch),
    ("gvb TV.X", make_tv),
    ("bonus disc.X", lambda: make_piece("BonusDisc", True)),
    ("bonus card for shuffle game.X", lambda: make_piece("BonusCard", False)),
]


def build_textures(folder):
    textures.segment_blank(folder, TEXTURE_SEGMENT)
    textures.spindle_digits(folder, TEXTURE_SPINDLE, 128, 1024)
    textures.board_centre(folder, TEXTURE_CENTRE)
    textures.fence(folder, TEXTURE_FENCE)
    textures.gate(folder, TEXTURE_GATE)
    textures.tv_screen(folder, TEXTURE_TV_SCREEN)
    textures.tv_cabinet(folder, TEXTURE_TV_CABINET)
    textures.torch_body(folder, TEXTURE_TORCH_BODY)
    textures.piece_blank(folder, TEXTURE_PIECE_FACE)
    textures.piece_back(folder, TEXTURE_DISC_BACK, 256, 256, True)
    textures.piece_back(folder, TEXTURE_CARD_BACK, 256, 320, False)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="staging folder")
    parser.add_argument("--placeholders", action="store_true",
                        help="also write stand-ins for the pictures other areas draw")
    args = parser.parse_args()
    data2 = os.path.join(args.out, "data2")
    manifest = os.path.join(args.out, "manifest")
    os.makedirs(data2, exist_ok=True)
    os.makedirs(manifest, exist_ok=True)
    for name, make in MODELS:
        write_x(make(), os.path.join(data2, name))
    build_textures(data2)
    if args.placeholders:
        for name, (w, h) in sorted(EXTERNAL_TEXTURES.items()):
            textures.placeholder(data2, name, w, h)
    with open(os.path.join(manifest, "models.txt"), "w", newline="\n") as fh:
        for name, _ in MODELS:
            fh.write("%s\tmodel\n" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
