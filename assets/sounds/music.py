"""The game's music, composed here as notes and rendered by fluidsynth (see midi.py).

Each looping piece runs for over a minute in sections (a theme, a contrasting part, the theme
varied, a bridge), so the screens it plays under do not repeat every few seconds. Melodies are
drawn from the chords with a seeded random generator: the same notes on every build.
"""

import random

from midi import DRUMS, Piece

# General MIDI programmes (0-based) and percussion keys used here.
HARPSICHORD, CELESTA, GLOCKENSPIEL, MUSIC_BOX, MARIMBA, XYLOPHONE, TUBULAR_BELLS = 6, 8, 9, 10, 12, 13, 14
CHURCH_ORGAN, ACOUSTIC_BASS, STRINGS, PIZZICATO, TIMPANI, CHOIR, BRASS = 19, 32, 48, 45, 47, 52, 61
KICK, SNARE, CLOSED_HAT, OPEN_HAT, CRASH, RIDE, TAMBOURINE, LOW_TOM = 36, 38, 42, 46, 49, 51, 54, 45

NOTE = {"C": 0, "C#": 1, "Db": 1, "D": 2, "Eb": 3, "E": 4, "F": 5, "F#": 6, "Gb": 6, "G": 7,
        "Ab": 8, "A": 9, "Bb": 10, "B": 11}


def chord(name, octave=4):
    """Notes of a chord written "Dm", "Bb", "A7", "E" (root position from the octave given)."""
    root = name[:2] if len(name) > 1 and name[1] in "#b" else name[:1]
    kind = name[len(root):]
    r = 12 * (octave + 1) + NOTE[root]
    if kind == "m":
        return [r, r + 3, r + 7]
    if kind == "7":
        return [r, r + 4, r + 7, r + 10]
    if kind == "m7":
        return [r, r + 3, r + 7, r + 10]
    return [r, r + 4, r + 7]


def scale_near(chord_notes, key_scale, low, high):
    """Scale notes between low and high, for passing notes."""
    return [n for n in range(low, high + 1) if n % 12 in key_scale]


RHYTHMS = [  # eighth-note slots of a bar that start a melody note (lengths follow)
    [0, 2, 3, 4, 6],
    [0, 1, 2, 4, 5, 6],
    [0, 3, 4, 6, 7],
    [0, 2, 4, 6],
    [0, 1, 2, 3, 4, 6],
    [0, 4, 5, 6],
]


def melody(piece, rng, ch, start_bar, chords, key_scale, low, high, vel=90, rhythm_set=None,
           motif=None):
    """A melody over the chords (one a bar), stepping between chord tones and scale notes.
    With a motif (the rhythms of an earlier pass) the contour repeats with new notes."""
    rhythms = []
    prev = (low + high) // 2
    for i, name in enumerate(chords):
        tones = [n for n in range(low, high + 1) if n % 12 in {c % 12 for c in chord(name)}]
        steps = scale_near(tones, key_scale, low, high)
        pattern = motif[i] if motif else rng.choice(rhythm_set or RHYTHMS)
        rhythms.append(pattern)
        for k, slot in enumerate(pattern):
            nxt = pattern[k + 1] if k + 1 < len(pattern) else 8
            strong = slot in (0, 4)
            pool = tones if strong else steps
            near = sorted(pool, key=lambda n: (abs(n - prev) if abs(n - prev) > 0 else 3, n))
            note = rng.choice(near[:3])
            prev = note
            accent = 12 if slot == 0 else 0
            piece.note((start_bar + i) * 4 + slot * 0.5, (nxt - slot) * 0.5 * 0.95, ch, note,
                       vel + accent - rng.randint(0, 10))
    return rhythms


def bass(piece, ch, start_bar, chords, octave=2, vel=90, pattern="root-fifth"):
    for i, name in enumerate(chords):
        c = chord(name, octave)
        bar = (start_bar + i) * 4
        if pattern == "root-fifth":
            seq = [c[0], c[0], c[2], c[0] + 12, c[0], c[2], c[0] + 12, c[2]]
            for k, n in enumerate(seq):
                piece.note(bar + k * 0.5, 0.45, ch, n, vel - (0 if k % 2 == 0 else 12))
        elif pattern == "walk":
            seq = [c[0], c[1], c[2], c[1] + 12 if len(c) < 4 else c[3]]
            for k, n in enumerate(seq):
                piece.note(bar + k, 0.9, ch, n, vel)
        else:  # held
            piece.note(bar, 3.9, ch, c[0], vel)


def pad(piece, ch, start_bar, chords, octave=4, vel=60, length=4):
    for i, name in enumerate(chords):
        for n in chord(name, octave):
            piece.note((start_bar + i) * 4, length - 0.05, ch, n, vel)


def arpeggio(piece, ch, start_bar, chords, octave=5, vel=60, step=0.25, up_down=True):
    for i, name in enumerate(chords):
        c = chord(name, octave)
        seq = c + [c[0] + 12] + (list(reversed(c[1:])) if up_down else c)
        k = 0
        t = 0.0
        while t < 4 - 1e-9:
            piece.note((start_bar + i) * 4 + t, step * 0.9, ch, seq[k % len(seq)], vel - (k % 4) * 4)
            k += 1
            t += step


def drums(piece, start_bar, bars, style, vel=80, fill_every=8):
    for b in range(bars):
        bar = (start_bar + b) * 4
        fill = (b + 1) % fill_every == 0
        if style == "light":
            piece.note(bar, 0.25, DRUMS, KICK, vel)
            piece.note(bar + 2.5, 0.25, DRUMS, KICK, vel - 20)
            for k in range(8):
                piece.note(bar + k * 0.5, 0.2, DRUMS, CLOSED_HAT, vel - 30 - (k % 2) * 10)
            piece.note(bar + 3, 0.25, DRUMS, TAMBOURINE, vel - 25)
        elif style == "bed":
            piece.note(bar, 0.5, DRUMS, LOW_TOM, vel - 20)
            for k in range(16):
                piece.note(bar + k * 0.25, 0.1, DRUMS, CLOSED_HAT, vel - 45 - (k % 4 != 0) * 10)
            if b % 2 == 1:
                piece.note(bar + 3.5, 0.5, DRUMS, RIDE, vel - 40)
        else:  # "drive"
            for k in (0, 1.5, 2.5):
                piece.note(bar + k, 0.25, DRUMS, KICK, vel)
            for k in (1, 3):
                piece.note(bar + k, 0.25, DRUMS, SNARE, vel - 5)
            for k in range(8):
                piece.note(bar + k * 0.5, 0.2, DRUMS, CLOSED_HAT if k != 7 else OPEN_HAT, vel - 25)
        if fill:
            for k in range(4):
                piece.note(bar + 3 + k * 0.25, 0.2, DRUMS, SNARE if style == "drive" else LOW_TOM,
                           vel - 20 + k * 6)
        if b % fill_every == 0 and style != "bed":
            piece.note(bar, 1.0, DRUMS, CRASH, vel - 20)


D_MINOR = {2, 4, 5, 7, 9, 10, 1}  # harmonic minor: the raised seventh over A
A_MINOR = {9, 11, 0, 2, 4, 5, 8}
E_MINOR = {4, 6, 7, 9, 11, 0, 3}


def front_end(passes=1, lead_in_bars=0):
    """Menu music: a harpsichord tune over pizzicato strings, D minor, 104 bpm, 32 bars
    (about 74 s): theme, a string-led middle, the theme with bells, a choir bridge."""
    p = Piece(104)
    p.channel(0, HARPSICHORD, 100, 54, 50)
    p.channel(1, PIZZICATO, 105, 74, 40)
    p.channel(2, STRINGS, 80, 64, 70, 30)
    p.channel(3, TUBULAR_BELLS, 80, 40, 80)
    p.channel(4, CELESTA, 80, 88, 60)
    p.channel(5, CHOIR, 75, 64, 80)
    p.channel(DRUMS, 0, 80, 64, 30)
    a = ["Dm", "Dm", "Bb", "Bb", "Gm", "Gm", "A", "A7"]
    b = ["F", "C", "Dm", "Bb", "Gm", "A", "Dm", "A7"]
    c = ["Bb", "F", "Gm", "Dm", "Bb", "C", "A", "A7"]
    for n in range(passes):
        rng = random.Random(104)
        o = n * 32
        theme = melody(p, rng, 0, o, a, D_MINOR, 62, 81, 92)
        bass(p, 1, o, a, 2, 92)
        drums(p, o, 32, "light", 70)
        melody(p, rng, 4, o + 8, b, D_MINOR, 69, 86, 70, rhythm_set=RHYTHMS[3:4])
        pad(p, 2, o + 8, b, 4, 62)
        bass(p, 1, o + 8, b, 2, 88, "walk")
        melody(p, rng, 0, o + 16, a, D_MINOR, 66, 86, 95, motif=theme)
        bass(p, 1, o + 16, a, 2, 92)
        for i, name in enumerate(a):
            if i % 2 == 0:
                p.note((o + 16 + i) * 4, 3.5, 3, chord(name, 5)[0], 85)
        pad(p, 5, o + 24, c, 4, 70)
        arpeggio(p, 4, o + 24, c, 5, 62)
        bass(p, 1, o + 24, c, 2, 85, "walk")
        pad(p, 2, o + 28, c[4:], 3, 55)
    return p, 32


def game_loop(passes=1):
    """Play music, a bed under the board: low strings and a pizzicato ostinato in A minor at
    92 bpm, glockenspiel and music-box lines above them, 28 bars (about 73 s)."""
    p = Piece(92)
    p.channel(0, STRINGS, 85, 64, 70, 20)
    p.channel(1, PIZZICATO, 100, 44, 40)
    p.channel(2, GLOCKENSPIEL, 70, 90, 80)
    p.channel(3, MUSIC_BOX, 75, 30, 80)
    p.channel(4, TIMPANI, 90, 64, 50)
    p.channel(5, CHOIR, 65, 64, 90)
    p.channel(DRUMS, 0, 70, 64, 40)
    a = ["Am", "F", "Dm", "E", "Am", "F", "Dm", "E7"]
    b = ["F", "G", "Am", "Am", "Dm", "E", "Am", "E7"]
    for n in range(passes):
        rng = random.Random(92)
        o = n * 28
        pad(p, 0, o, a + b + a + a[:4], 3, 58)
        bass(p, 1, o, a + b + a + a[:4], 3, 80)
        drums(p, o, 28, "bed", 80)
        for i in range(28):
            p.note((o + i) * 4, 1.0, 4, chord((a + b + a + a[:4])[i], 2)[0], 70 if i % 2 else 85)
        melody(p, rng, 2, o + 4, a[4:], A_MINOR, 81, 96, 72, rhythm_set=RHYTHMS[2:4])
        motif = melody(p, rng, 3, o + 8, b, A_MINOR, 72, 88, 80)
        pad(p, 5, o + 12, b[4:], 4, 55)
        melody(p, rng, 2, o + 16, a, A_MINOR, 81, 98, 70, rhythm_set=RHYTHMS[3:5])
        melody(p, rng, 3, o + 20, a[4:] + a[:4], A_MINOR, 69, 84, 78, motif=motif)
    return p, 28


def bonus(passes=1):
    """Bonus-game music: xylophone and brass over a driving kit, E minor, 128 bpm, 32 bars
    (about 60 s): theme, a brighter G-major part, the theme with marimba runs, a break."""
    p = Piece(128)
    p.channel(0, XYLOPHONE, 100, 70, 40)
    p.channel(1, ACOUSTIC_BASS, 105, 64, 20)
    p.channel(2, BRASS, 85, 50, 50)
    p.channel(3, MARIMBA, 80, 84, 50)
    p.channel(DRUMS, 0, 95, 64, 30)
    a = ["Em", "C", "D", "B7", "Em", "C", "Am", "B7"]
    b = ["G", "D", "Em", "C", "G", "D", "C", "B7"]
    for n in range(passes):
        rng = random.Random(128)
        o = n * 32
        theme = melody(p, rng, 0, o, a, E_MINOR, 64, 83, 98)
        bass(p, 1, o, a, 2, 100, "walk")
        drums(p, o, 32, "drive", 95)
        melody(p, rng, 0, o + 8, b, E_MINOR, 67, 88, 96)
        bass(p, 1, o + 8, b, 2, 100, "root-fifth")
        for i, name in enumerate(b):
            for k in (1.5, 3.5):
                for nn in chord(name, 4):
                    p.note((o + 8 + i) * 4 + k, 0.4, 2, nn, 88)
        melody(p, rng, 0, o + 16, a, E_MINOR, 64, 86, 100, motif=theme)
        arpeggio(p, 3, o + 16, a, 5, 70, step=0.25)
        bass(p, 1, o + 16, a, 2, 100, "walk")
        pad(p, 2, o + 24, ["C", "D", "Em", "Em", "C", "D", "B7", "B7"], 4, 80, length=2)
        arpeggio(p, 3, o + 24, ["C", "D", "Em", "Em", "C", "D", "B7", "B7"], 5, 75, step=0.5)
        bass(p, 1, o + 24, ["C", "D", "Em", "Em", "C", "D", "B7", "B7"], 2, 100, "root-fifth")
    return p, 32


def devils_organ():
    """A short church-organ flourish in D minor, about nine seconds."""
    p = Piece(136)
    p.channel(0, CHURCH_ORGAN, 110, 64, 90)
    p.channel(1, CHURCH_ORGAN, 100, 64, 90)
    line = [(74, 0.5), (72, 0.5), (74, 3), (72, 0.5), (70, 0.5), (69, 0.5), (67, 0.5), (66, 1),
            (67, 2), (62, 4)]
    t = 0.0
    for key, length in line:
        p.note(t, length, 0, key, 100)
        p.note(t, length, 1, key - 12, 90)
        t += length
    for key in (38, 50, 53, 57, 62):
        p.note(t, 6, 1, key, 95)
    return p, t + 6
