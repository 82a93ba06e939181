"""Standard MIDI files written by our own code, and their rendering with fluidsynth and the
FluidR3 General MIDI sound font (Debian's fluidsynth and fluid-soundfont-gm).

A piece is a list of notes (start beat, length in beats, channel, key, velocity) plus the
programme, volume, pan and effect sends of each channel; `render` writes it as a type-0 MIDI
file and returns fluidsynth's stereo rendering as float samples.
"""

import os
import struct
import subprocess
import tempfile

import numpy as np

SOUND_FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
PPQ = 480
DRUMS = 9  # the General MIDI percussion channel (channel 10)


class Piece:
    def __init__(self, bpm):
        self.bpm = bpm
        self.notes = []  # (beat, length, channel, key, velocity)
        self.setup = {}  # channel -> (programme, volume, pan, reverb, chorus)

    def channel(self, ch, programme, volume=100, pan=64, reverb=40, chorus=0):
        self.setup[ch] = (programme, volume, pan, reverb, chorus)

    def note(self, beat, length, ch, key, velocity=90):
        if 0 <= key <= 127 and length > 0:
            self.notes.append((float(beat), float(length), ch, int(key),
                               max(1, min(127, int(velocity)))))

    def seconds(self, beats):
        return beats * 60.0 / self.bpm


def _varlen(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.append(0x80 | (v & 0x7F))
        v >>= 7
    return bytes(reversed(out))


def midi_bytes(piece):
    """The piece as a type-0 standard MIDI file."""
    events = []  # (tick, order, bytes): note-offs sort before note-ons at the same tick
    tempo = int(round(60_000_000 / piece.bpm))
    events.append((0, 0, b"\xff\x51\x03" + tempo.to_bytes(3, "big")))
    for ch, (prog, vol, pan, rev, cho) in sorted(piece.setup.items()):
        if ch != DRUMS:
            events.append((0, 1, bytes([0xC0 | ch, prog])))
        for cc, val in ((7, vol), (10, pan), (91, rev), (93, cho)):
            events.append((0, 1, bytes([0xB0 | ch, cc, val])))
    for beat, length, ch, key, vel in piece.notes:
        on = int(round(beat * PPQ))
        off = max(on + 1, int(round((beat + length) * PPQ)))
        events.append((on, 3, bytes([0x90 | ch, key, vel])))
        events.append((off, 2, bytes([0x80 | ch, key, 0])))
    events.sort(key=lambda e: (e[0], e[1], e[2]))
    track = bytearray()
    now = 0
    for tick, _, data in events:
        track += _varlen(tick - now) + data
        now = tick
    track += b"\x00\xff\x2f\x00"
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, PPQ)
    return header + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


def render(piece, rate=44100, gain=0.5):
    """fluidsynth's rendering of the piece: float samples, frames x 2 (stereo)."""
    if not os.path.exists(SOUND_FONT):
        raise RuntimeError("%s is missing (install fluid-soundfont-gm: make deps)" % SOUND_FONT)
    with tempfile.TemporaryDirectory() as tmp:
        mid = os.path.join(tmp, "piece.mid")
        raw = os.path.join(tmp, "piece.raw")
        with open(mid, "wb") as f:
            f.write(midi_bytes(piece))
        subprocess.run(["fluidsynth", "-n", "-i", "-q", "-g", str(gain), "-r", str(rate),
                        "-o", "synth.cpu-cores=1", "-T", "raw", "-O", "float", "-F", raw,
                        SOUND_FONT, mid], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
        x = np.fromfile(raw, dtype="<f4").astype(np.float64)
    return x.reshape(-1, 2)
