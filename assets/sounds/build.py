#!/usr/bin/python3
"""Builds every sound of the game into STAGE/data3/ and lists them in STAGE/manifest/sounds.txt.

Effects are sox and numpy syntheses (struck bells with inharmonic partials, thunder, creaks);
voices are espeak-ng speech reworked into characters (pitch, formants, distortion, growl and
breath layers, a room); the music is composed as notes in music.py and rendered by fluidsynth
with the FluidR3 General MIDI sound font; the looping ambiences are drawn sample by sample with
numpy (fixed seeds) and finished by sox.
Every file is peak-normalised to the level of its class, so that no sound drowns the others.
Loops are cut from a longer rendering and their ends cross-faded, so that they repeat
without a click.

Usage: /usr/bin/python3 assets/sounds/build.py --out STAGE [--only NAME ...]
"""

import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import wave

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True

import midi as smf  # noqa: E402
import music  # noqa: E402

RATE = 22050
SOUND_FONT_LICENCE = "/usr/share/doc/fluid-soundfont-gm/copyright"
MUSIC_RATE = 44100

# Peak levels (dBFS) of the classes of sound.
EFFECT = -3.0
VOICE = -3.0
MUSIC = -6.0
BED = -9.0  # music and noises that run under play for minutes
AMBIENCE = -12.0

# Source name the game requests (without the archive prefix) -> how it is made.
# Every ".audio" source is stored as a ".wav" except where a ".mp3" is the better choice.
MONSTERS = ["pumpkin", "blobby", "devil", "clown", "medusa", "ghosty", "vamp", "wolfy",
            "mummy", "franky"]


# ---------------------------------------------------------------- tools

def run_sox(cmd, data=None):
    """Runs sox and returns its float output; a chain that clips anywhere is an error (clipped
    samples sound as clicks)."""
    proc = subprocess.run(cmd, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    err = proc.stderr.decode(errors="replace")
    if proc.returncode != 0 or "clipped" in err:
        raise RuntimeError("%s: %s" % (" ".join(cmd[:12]), err.strip()))
    return np.frombuffer(proc.stdout, dtype="<f4").astype(np.float64)


# Input level handed to sox effect chains: headroom for reverb, pitch and filters.
SOX_HEADROOM = 0.25


def sox_pipe(signal, rate, effects, channels=1):
    """Runs float samples through a sox effects chain and returns the result at the input's
    scale."""
    scale = max(np.max(np.abs(signal)), 1e-9) / SOX_HEADROOM
    data = np.ascontiguousarray(signal / scale, dtype="<f4").tobytes()
    res = run_sox(["sox", "-R", "-t", "f32", "-r", str(rate), "-c", str(channels), "-",
                   "-t", "f32", "-r", str(rate), "-c", str(channels), "-"] + effects, data)
    res *= scale
    return res if channels == 1 else res.reshape(-1, channels)


def sox_synth(seconds, generators, effects=(), rate=RATE):
    """sox 'synth' with one generator per channel, the channels mixed down to mono."""
    # One synth call: "synth LEN type freq type freq ..." makes one channel per generator.
    args = ["synth", str(seconds)]
    for g in generators:
        args += g.split()
    chain = ["sox", "-R", "-n", "-t", "f32", "-r", str(rate), "-c", str(len(generators)), "-"]
    chain += args
    if len(generators) > 1:
        chain += ["remix", "-"]
    chain += ["gain", "-6"] + list(effects)
    return run_sox(chain)


def speak(text, voice="en-us", speed=140, pitch=50, effects=(), rate=RATE, amplitude=120):
    """espeak-ng speech resampled to `rate` and shaped by a sox effects chain."""
    wav = subprocess.run(
        ["espeak-ng", "-v", voice, "-s", str(speed), "-p", str(pitch), "-a", str(amplitude),
         "--stdout", text], stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True).stdout
    return run_sox(["sox", "-R", "-t", "wav", "-", "-t", "f32", "-r", str(rate), "-c", "1", "-",
                    "gain", "-12"] + list(effects), wav)


def trim_silence(x, below_peak_db=60.0):
    """Cuts the silence before and after a sound: what lies 60 dB under its peak (a reverb
    tail fading under that is kept to its end)."""
    threshold = np.max(np.abs(x)) * 10 ** (-below_peak_db / 20.0)
    idx = np.nonzero(np.abs(x) > threshold)[0]
    if len(idx) == 0:
        return x
    return x[max(idx[0] - 64, 0):min(idx[-1] + 256, len(x))]


def concat(*parts, gap=0.0, rate=RATE):
    silence = np.zeros(int(gap * rate))
    out = []
    for i, p in enumerate(parts):
        if i:
            out.append(silence)
        out.append(p)
    return np.concatenate(out)


def mix(*signals):
    n = max(len(s) for s in signals)
    out = np.zeros(n)
    for s in signals:
        out[:len(s)] += s
    return out


def at(length, placements):
    """Mixes (start sample, signal) pairs into a buffer of `length` samples."""
    out = np.zeros(length)
    for start, sig in placements:
        end = min(length, start + len(sig))
        if end > start:
            out[start:end] += sig[:end - start]
    return out


def fade(x, fade_in=0.005, fade_out=0.02, rate=RATE):
    x = x.copy()
    a, b = int(fade_in * rate), int(fade_out * rate)
    shape = (-1,) + (1,) * (x.ndim - 1)
    if a:
        x[:a] *= np.linspace(0.0, 1.0, a, endpoint=False).reshape(shape)
    if b:
        x[len(x) - b:] *= np.linspace(1.0, 0.0, b).reshape(shape)
    return x


def env_ad(n, attack, rate=RATE, decay=None):
    """Attack then exponential decay (time constant `decay` seconds), n samples long."""
    t = np.arange(n) / rate
    e = np.minimum(t / max(attack, 1e-6), 1.0)
    if decay:
        e *= np.exp(-np.maximum(t - attack, 0.0) / decay)
    return e


def tone(freq, seconds, partials=((1, 1.0),), rate=RATE, vibrato=0.0, vib_rate=5.5,
         phase_seed=0):
    """Sum of harmonic or inharmonic partials; `freq` may be an array (a glide)."""
    n = int(seconds * rate)
    t = np.arange(n) / rate
    f = np.broadcast_to(np.asarray(freq, dtype=np.float64), (n,))
    if vibrato:
        f = f * (1.0 + vibrato * np.sin(2 * np.pi * vib_rate * t))
    phase = 2 * np.pi * np.cumsum(f) / rate
    out = np.zeros(n)
    for k, (mult, amp) in enumerate(partials):
        out += amp * np.sin(mult * phase + 0.7 * k * phase_seed)
    return out


def glide(points, rate=RATE):
    """Frequency contour through (seconds, Hz) points, linear in log frequency."""
    times = np.array([p[0] for p in points])
    freqs = np.log(np.array([p[1] for p in points]))
    n = int(times[-1] * rate)
    return np.exp(np.interp(np.arange(n) / rate, times, freqs))


def noise(seconds, seed, rate=RATE):
    return noise_n(int(seconds * rate), seed)


def noise_n(samples, seed):
    return np.random.default_rng(seed).standard_normal(samples)


def one_pole(x, cutoff, rate=RATE):
    """One-pole low-pass; `cutoff` may vary per sample (a sweep)."""
    c = np.broadcast_to(np.asarray(cutoff, dtype=np.float64), x.shape)
    a = 1.0 - np.exp(-2 * np.pi * c / rate)
    y = np.empty_like(x)
    acc = 0.0
    for i in range(len(x)):
        acc += a[i] * (x[i] - acc)
        y[i] = acc
    return y


def seamless(signal, loop, overlap):
    """Cuts a loop of `loop` samples from the end of a longer rendering.

    The rendering must run `overlap` samples past the loop. Those extra samples are
    cross-faded (equal power) over the loop's first samples, so the last sample of the loop
    is followed, when it repeats, by the sample that followed it in the rendering: the seam
    is as smooth as any other step.
    """
    t = signal[len(signal) - loop - overlap:]
    out = t[:loop].copy()
    w = np.arange(overlap) / overlap
    w_in, w_out = np.sin(0.5 * np.pi * w), np.cos(0.5 * np.pi * w)
    if out.ndim == 2:
        w_in, w_out = w_in[:, None], w_out[:, None]
    out[:overlap] = t[:overlap] * w_in + t[loop:loop + overlap] * w_out
    return out


# A loud, dense sound peak-normalised like a short click would drown the others: the mean
# level (RMS) is held at least this far below the class's peak level.
CREST = 11.0


def normalise(x, peak_db):
    """Scales to the class's peak level, or lower when the sound's RMS would exceed
    peak_db - CREST."""
    peak = np.max(np.abs(x))
    if peak <= 0:
        raise ValueError("silent sound")
    rms = np.sqrt(np.mean(np.square(x)))
    gain = min(10 ** (peak_db / 20.0) / peak, 10 ** ((peak_db - CREST) / 20.0) / rms)
    return x * gain


def write_wav(path, x, rate):
    """16-bit PCM WAV: RIFF, a 16-byte fmt chunk, then the data chunk."""
    channels = 1 if x.ndim == 1 else x.shape[1]
    pcm = np.clip(np.round(x * 32767.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.tobytes())


def write_mp3(path, x, rate):
    channels = 1 if x.ndim == 1 else x.shape[1]
    pcm = np.clip(np.round(x * 32767.0), -32768, 32767).astype("<i2").tobytes()
    subprocess.run(
        ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "s16le", "-ar", str(rate),
         "-ac", str(channels), "-i", "-", "-c:a", "libmp3lame", "-b:a", "128k",
         "-write_xing", "0", "-id3v2_version", "0", "-fflags", "+bitexact",
         "-flags", "+bitexact", "-f", "mp3", path], input=pcm, check=True)


# ---------------------------------------------------------------- instruments

def organ(freq, seconds, rate=RATE):
    x = tone(freq, seconds, ((1, 1.0), (2, 0.6), (3, 0.35), (4, 0.25), (6, 0.12), (8, 0.08)),
             rate=rate, vibrato=0.003)
    return fade(x, 0.012, 0.06, rate)


def pluck(freq, seconds, rate=RATE, decay=0.25, bright=8):
    x = tone(freq, seconds, tuple((k, 1.0 / k) for k in range(1, bright + 1)), rate=rate)
    return fade(x * env_ad(len(x), 0.004, rate, decay), 0.0, 0.02, rate)


def bell(freq, seconds, rate=RATE, decay=1.2):
    parts = ((0.56, 0.5), (0.92, 0.4), (1.0, 1.0), (1.19, 0.5), (1.71, 0.3), (2.0, 0.45),
             (2.74, 0.25), (3.0, 0.2), (3.76, 0.15), (4.07, 0.1))
    n = int(seconds * rate)
    t = np.arange(n) / rate
    out = np.zeros(n)
    for mult, amp in parts:
        out += amp * np.sin(2 * np.pi * freq * mult * t) * np.exp(-t * mult / decay)
    return fade(out * np.minimum(t / 0.002, 1.0), 0.0, 0.05, rate)


# Partials of a cast church bell relative to its nominal (hum, prime, tierce, quint, nominal and
# the upper partials), with their levels and how long each rings relative to the hum.
CHURCH_BELL = ((0.5, 0.55, 1.0), (1.0, 0.7, 0.55), (1.183, 0.5, 0.45), (1.506, 0.3, 0.35),
               (2.0, 1.0, 0.3), (2.514, 0.35, 0.2), (2.662, 0.3, 0.18), (3.011, 0.25, 0.14),
               (4.166, 0.18, 0.08), (5.433, 0.12, 0.05), (6.796, 0.08, 0.035))
# A flat metal plate or gong: closely spaced inharmonic modes.
METAL_PLATE = ((1.0, 1.0, 1.0), (1.594, 0.6, 0.7), (2.136, 0.5, 0.5), (2.296, 0.45, 0.45),
               (2.653, 0.35, 0.35), (2.918, 0.3, 0.3), (3.156, 0.25, 0.22), (3.501, 0.2, 0.18),
               (4.06, 0.15, 0.12), (4.84, 0.1, 0.08))


def struck(nominal, seconds, modes, ring, seed, rate=RATE, strike=0.6):
    """A struck metal body: each inharmonic mode rings with its own decay (`ring` seconds for
    the longest) as a slightly mistuned pair, so it beats and warbles; the strike itself is a
    short, bright burst of clangs and noise."""
    n = int(seconds * rate)
    t = np.arange(n) / rate
    rng = np.random.default_rng(seed)
    out = np.zeros(n)
    for ratio, amp, life in modes:
        f = nominal * ratio
        beat = rng.uniform(0.4, 1.6)
        ph = rng.uniform(0, 2 * np.pi, 2)
        env = np.exp(-t / (ring * life))
        out += amp * env * (np.sin(2 * np.pi * f * t + ph[0]) +
                            0.6 * np.sin(2 * np.pi * (f + beat) * t + ph[1]))
    hit = min(n, int(0.12 * rate))
    th = t[:hit]
    clang = np.zeros(hit)
    for k in range(12):
        f = nominal * rng.uniform(3.0, 14.0)
        clang += np.sin(2 * np.pi * f * th + rng.uniform(0, 2 * np.pi)) * np.exp(-th / rng.uniform(0.008, 0.04))
    burst = rng.standard_normal(hit) * np.exp(-th / 0.006)
    out[:hit] += strike * (0.25 * clang + 0.8 * burst)
    return out * np.minimum(t / 0.0005, 1.0)


def kick(rate=RATE):
    f = glide([(0.0, 130.0), (0.08, 50.0), (0.35, 42.0)], rate)
    x = tone(f, len(f) / rate, rate=rate)
    return fade(x * env_ad(len(x), 0.003, rate, 0.12), 0.0, 0.03, rate)


def snare(seed, rate=RATE):
    n = noise(0.2, seed, rate)
    hp = n - one_pole(n, 1500.0, rate)
    body = tone(185.0, 0.2, rate=rate)
    x = 0.6 * hp + 0.5 * body
    return fade(x * env_ad(len(x), 0.002, rate, 0.05), 0.0, 0.02, rate)


def hat(seed, rate=RATE):
    n = noise(0.06, seed, rate)
    x = np.diff(np.diff(n, prepend=0.0), prepend=0.0) * 0.3
    return fade(x * env_ad(len(x), 0.001, rate, 0.015), 0.0, 0.01, rate)


def midi(note):
    return 440.0 * 2 ** ((note - 69) / 12.0)


def render_pattern(beats, beat_samples, events, rate, repeats=2, tail_beats=2):
    """Renders a pattern of (beat, instrument signal) events `repeats` times plus a tail."""
    total = beat_samples * (beats * repeats + tail_beats)
    placements = []
    for r in range(repeats + 1):
        for beat, sig in events:
            start = int(round((r * beats + beat) * beat_samples))
            if start < total:
                placements.append((start, sig))
    return at(total, placements)


# ---------------------------------------------------------------- effects

def fx_thunder():
    """A thunderclap: a jagged volley of cracks (sharp, irregular bursts that thin out), then a
    rumble that rolls in uneven swells and dies away."""
    rng = np.random.default_rng(303)
    n = int(5.5 * RATE)
    cracks = np.zeros(n)
    t0 = 0.02
    gap = 0.004
    level = 1.0
    while t0 < 1.1:
        k = int(rng.uniform(0.002, 0.012) * RATE)
        start = int(t0 * RATE)
        grain = rng.standard_normal(k) * np.exp(-np.arange(k) / (0.25 * k))
        grain *= level * rng.uniform(0.4, 1.0) * (1 if rng.random() < 0.5 else -1)
        cracks[start:start + k] += grain[: max(0, min(k, n - start))]
        t0 += gap * rng.uniform(0.3, 2.5)
        gap *= 1.12
        level *= rng.uniform(0.9, 0.99)
    cracks = sox_pipe(cracks, RATE, ["highpass", "300", "equalizer", "2500", "1q", "6"])
    rumble = sox_synth(5.5, ["brownnoise"], ["lowpass", "160", "lowpass", "320"])
    t = np.arange(n) / RATE
    swells = np.zeros(n)
    for centre, width, height in ((0.5, 0.4, 1.0), (1.3, 0.6, 0.8), (2.2, 0.7, 0.55),
                                  (3.1, 0.9, 0.35), (4.0, 1.0, 0.2)):
        swells += height * np.exp(-0.5 * ((t - centre) / width) ** 2)
    swells *= np.minimum(t / 0.15, 1.0)
    x = mix(1.4 * cracks / np.max(np.abs(cracks)), 1.2 * rumble[:n] / np.max(np.abs(rumble)) * swells)
    return sox_pipe(x, RATE, ["reverb", "50", "50", "100"]), EFFECT


def fx_fart():
    f = glide([(0.0, 95.0), (0.2, 70.0), (0.5, 55.0), (0.75, 48.0)])
    x = tone(f, len(f) / RATE, tuple((k, 1.0 / k) for k in range(1, 12)))
    x *= 0.6 + 0.4 * np.sign(np.sin(2 * np.pi * 23 * np.arange(len(x)) / RATE))
    x += 0.25 * noise(len(x) / RATE, 11) * env_ad(len(x), 0.01)
    x = sox_pipe(x, RATE, ["lowpass", "700", "tremolo", "17", "50"])
    return fade(x, 0.01, 0.15), EFFECT


def fx_splat():
    wet = sox_synth(0.35, ["brownnoise"], ["lowpass", "1400", "fade", "q", "0.002", "0.35",
                                           "0.3"])
    thump = tone(glide([(0, 160.0), (0.15, 60.0)]), 0.15)
    thump *= env_ad(len(thump), 0.002, decay=0.04)
    drops = at(int(0.6 * RATE), [(int(0.18 * RATE), 0.3 * wet[:int(0.1 * RATE)]),
                                 (int(0.3 * RATE), 0.2 * wet[:int(0.08 * RATE)])])
    return fade(mix(2.5 * wet, thump, drops), 0.0, 0.05), EFFECT


def fx_metallic_hit():
    x = bell(410.0, 1.4, decay=0.5) + 0.4 * bell(1190.0, 1.4, decay=0.25)
    clang = noise(0.03, 12) * env_ad(int(0.03 * RATE), 0.001, decay=0.006)
    return mix(x, 2.0 * clang), EFFECT


def fx_alarm():
    n = int(1.8 * RATE)
    t = np.arange(n) / RATE
    f = np.where((t * 4).astype(int) % 2 == 0, 880.0, 660.0)
    x = tone(f, 1.8, ((1, 1.0), (3, 0.33), (5, 0.2), (7, 0.14)))
    return fade(sox_pipe(x, RATE, ["overdrive", "10", "gain", "-10", "reverb", "20"]), 0.005, 0.1), EFFECT


def fx_breath():
    n = noise(1.8, 13)
    t = np.arange(len(n)) / RATE
    shape = np.sin(np.pi * np.clip(t / 0.8, 0, 1)) ** 2 + \
        0.8 * np.sin(np.pi * np.clip((t - 0.9) / 0.9, 0, 1)) ** 2
    x = sox_pipe(n * shape, RATE, ["bandpass", "900", "1.2q", "bandpass", "1500", "2q",
                                   "tremolo", "7", "30", "reverb", "40"])
    return fade(x, 0.01, 0.1), EFFECT


def fx_church_bell():
    """One toll of a church bell (nominal G4, hum an octave below), in a stone-church reverb."""
    x = struck(392.0, 6.0, CHURCH_BELL, 4.5, 355, strike=1.2)
    return sox_pipe(x, RATE, ["reverb", "60", "50", "100"]), EFFECT


def fx_bones():
    placements = []
    rng = np.random.default_rng(14)
    pos = 0
    for k in range(9):
        f = 900.0 + 700.0 * rng.random()
        click = tone(f, 0.05, ((1, 1.0), (2.7, 0.5), (4.1, 0.3)))
        click *= env_ad(len(click), 0.001, decay=0.008)
        placements.append((pos, click * (0.6 + 0.4 * rng.random())))
        pos += int((0.04 + 0.07 * rng.random()) * RATE)
    return sox_pipe(at(pos + int(0.2 * RATE), placements), RATE, ["reverb", "20"]), EFFECT


def fx_slab_slide():
    grind = sox_synth(1.3, ["brownnoise"], ["lowpass", "600", "tremolo", "11", "40", "fade",
                                            "q", "0.15", "1.3", "0.2"])
    thud = tone(glide([(0, 110.0), (0.3, 50.0)]), 0.3)
    thud *= env_ad(len(thud), 0.003, decay=0.08)
    x = at(int(1.7 * RATE), [(0, 2.5 * grind), (int(1.25 * RATE), thud)])
    return sox_pipe(x, RATE, ["reverb", "30"]), EFFECT


def fx_shimmer():
    notes = [76, 79, 83, 88, 91, 95]
    placements = [(int(i * 0.08 * RATE), bell(midi(n), 1.2, decay=0.6))
                  for i, n in enumerate(notes)]
    x = at(int(1.8 * RATE), placements)
    return sox_pipe(x, RATE, ["tremolo", "9", "30", "reverb", "60"]), EFFECT


def fx_keystroke(k):
    def make():
        rng = np.random.default_rng(20 + k)
        # long enough for the ring to die away on its own before the end
        clack = noise(0.08, 30 + k) * env_ad(int(0.08 * RATE), 0.0005, decay=0.006)
        body = tone(1400.0 + 300.0 * rng.random(), 0.08, ((1, 1.0), (2.3, 0.4)))
        body *= env_ad(len(body), 0.0005, decay=0.01)
        x = clack + 0.8 * body
        x = sox_pipe(x, RATE, ["highpass", str(600 + 150 * k)])
        return fade(x, 0.0, 0.01), EFFECT
    return make


def fx_wolf(seed, base, length):
    def make():
        pts = [(0.0, base), (0.5, base * 1.6), (length - 0.6, base * 1.55), (length, base * 1.1)]
        f = glide(pts)
        x = tone(f, len(f) / RATE, ((1, 1.0), (2, 0.35), (3, 0.12)), vibrato=0.012,
                 vib_rate=5.0 + seed * 0.3)
        t = np.arange(len(x)) / RATE
        x *= np.minimum(t / 0.25, 1.0) * np.minimum((length - t) / 0.5, 1.0)
        x += 0.05 * noise(len(x) / RATE, seed) * np.minimum(t / 0.25, 1.0)
        x = sox_pipe(x, RATE, ["lowpass", "2500", "pad", "0", "1.2", "reverb", "80", "50",
                               "100"])
        return x, EFFECT
    return make


def fx_creaky():
    """A door creak: stick-slip pulses whose rate wanders (slow groans, faster squeals, a
    catch and a restart), each pulse ringing the wood's resonances."""
    rng = np.random.default_rng(417)
    length = 2.2
    n = int(length * RATE)
    rate_curve = glide([(0.0, 9.0), (0.35, 24.0), (0.6, 14.0), (0.8, 6.0), (0.95, 30.0),
                        (1.3, 55.0), (1.55, 38.0), (1.8, 20.0), (2.2, 11.0)])
    pulses = np.zeros(n)
    pos = 0.0
    while True:
        i = int(pos * RATE)
        if i >= n:
            break
        r = rate_curve[min(i, len(rate_curve) - 1)]
        pulses[i] = rng.uniform(0.5, 1.0) * (1.0 if 0.8 <= pos <= 0.9 else 1.0 + 0.3 * np.sin(pos * 7))
        pos += (1.0 / r) * rng.uniform(0.8, 1.2)
    body = sox_pipe(pulses, RATE, ["bandpass", "520", "6q", "bandpass", "1150", "5q"])
    squeak = sox_pipe(pulses, RATE, ["bandpass", "2300", "12q"])
    x = mix(body / np.max(np.abs(body)), 0.5 * squeak / np.max(np.abs(squeak)))
    t = np.arange(n) / RATE
    x *= np.minimum(t / 0.05, 1.0) * (0.6 + 0.4 * np.sin(np.pi * t / length))
    return sox_pipe(x, RATE, ["reverb", "30"]), EFFECT


def fx_coin_in():
    x = at(int(0.7 * RATE), [(0, bell(1318.5, 0.7, decay=0.4)),
                             (int(0.09 * RATE), bell(1975.5, 0.6, decay=0.4))])
    return x, EFFECT


def fx_cash_register():
    clack = sox_synth(0.12, ["whitenoise"], ["bandpass", "2500", "2q", "fade", "q", "0.001",
                                             "0.12", "0.1"])
    drawer = sox_synth(0.3, ["brownnoise"], ["lowpass", "800", "fade", "q", "0.01", "0.3",
                                             "0.2"])
    ring = bell(2093.0, 1.4, decay=0.8) + 0.7 * bell(2637.0, 1.4, decay=0.7)
    x = at(int(1.6 * RATE), [(0, 1.5 * clack), (int(0.08 * RATE), 1.5 * drawer),
                             (int(0.15 * RATE), ring)])
    return x, EFFECT


def fx_buzzer():
    x = tone(110.0, 0.55, tuple((k, 1.0 / k) for k in range(1, 30, 2)))
    return fade(sox_pipe(x, RATE, ["overdrive", "5"]), 0.005, 0.04), EFFECT


def fx_big_stab():
    chord = [48, 51, 54, 57, 60, 63]  # a diminished stack
    n = int(1.6 * RATE)
    x = np.zeros(n)
    for i, note in enumerate(chord):
        s = tone(midi(note), 1.6, tuple((k, 1.0 / k) for k in range(1, 10)), vibrato=0.002,
                 vib_rate=5 + i * 0.4)
        x += s * env_ad(n, 0.01, decay=0.35)
    x = sox_pipe(x, RATE, ["lowpass", "3500", "reverb", "70"])
    return fade(x, 0.0, 0.1), EFFECT


def fx_stab_scrapes():
    n = int(2.0 * RATE)
    t = np.arange(n) / RATE
    x = np.zeros(n)
    for i, note in enumerate([84, 85, 86, 88]):
        f = midi(note) * (1.0 + 0.04 * np.sin(2 * np.pi * (0.7 + 0.2 * i) * t))
        x += tone(f, 2.0, tuple((k, 1.0 / k) for k in range(1, 7)))
    x *= np.minimum(t / 0.02, 1.0) * np.exp(-t / 0.7)
    x += 0.4 * noise(2.0, 15) * np.exp(-t / 0.3)
    x = sox_pipe(x, RATE, ["highpass", "400", "tremolo", "13", "50", "reverb", "50"])
    return fade(x, 0.0, 0.15), EFFECT


def fx_woosh():
    n = noise(0.8, 16)
    t = np.arange(len(n)) / RATE
    cutoff = 300.0 + 3500.0 * np.sin(np.pi * t / 0.8) ** 2
    x = one_pole(n, cutoff) - one_pole(n, cutoff * 0.25)
    x *= np.sin(np.pi * t / 0.8) ** 2
    return x, EFFECT


def fx_metal_bong():
    """A struck metal plate: dense inharmonic modes, a hard strike, a long shimmer."""
    x = struck(146.8, 3.5, METAL_PLATE, 1.6, 482, strike=0.9)
    return sox_pipe(x, RATE, ["reverb", "45"]), EFFECT


def fx_click(freq, seed):
    def make():
        x = noise(0.06, seed) * env_ad(int(0.06 * RATE), 0.0003, decay=0.003)
        x += tone(freq, 0.06) * env_ad(int(0.06 * RATE), 0.0003, decay=0.005)
        return fade(x, 0.0, 0.005), EFFECT
    return make


def fx_portcullis():
    # A ratchet at 12 clicks a second over a chain rumble: 2 s hold exactly 24 clicks.
    loop = 2 * RATE
    click = tone(1700.0, 0.03, ((1, 1.0), (2.4, 0.6))) * env_ad(int(0.03 * RATE), 0.0005,
                                                                   decay=0.005)
    rng = np.random.default_rng(17)
    placements = [(int(i * RATE / 12), click * (0.7 + 0.3 * rng.random()))
                  for i in range(60)]
    clicks = at(int(4.5 * RATE), placements)
    rumble = sox_pipe(noise(4.5, 18), RATE, ["lowpass", "250", "lowpass", "400"])
    x = clicks + 1.5 * rumble / np.max(np.abs(rumble))
    return seamless(x, loop, int(0.1 * RATE)), BED


def fx_heartbeat():
    # Two beats at 80 a minute: "lub" then "dub" each time.
    beat = int(0.75 * RATE)

    def thump(f0, amp):
        s = tone(glide([(0, f0), (0.12, f0 * 0.6)]), 0.12)
        return amp * fade(s * env_ad(len(s), 0.004, decay=0.035), 0.0, 0.01)

    placements = []
    for b in range(6):
        placements.append((b * beat, thump(70.0, 1.0)))
        placements.append((b * beat + int(0.22 * RATE), thump(58.0, 0.7)))
    x = at(6 * beat, placements)
    x = sox_pipe(x, RATE, ["lowpass", "400"])
    return seamless(x, 2 * beat, int(0.05 * RATE)), EFFECT


def fx_fire_loop():
    seconds = 4.0
    loop = int(seconds * RATE)
    total = 2 * loop + int(0.2 * RATE)
    roar = sox_pipe(noise_n(total, 19), RATE, ["lowpass", "500", "lowpass", "900"])
    roar /= np.max(np.abs(roar))
    rng = np.random.default_rng(21)
    placements = []
    for _ in range(int(total / RATE * 14)):
        pos = int(rng.integers(0, total))
        n = int(rng.integers(40, 300))
        crack = noise_n(n, int(rng.integers(0, 1 << 30)))
        crack *= env_ad(n, 0.0003, decay=n / RATE / 5) * (0.3 + 0.7 * rng.random())
        placements.append((pos, crack))
    crackle = sox_pipe(at(total, placements), RATE, ["highpass", "1200"])
    x = 0.6 * roar + crackle
    return seamless(x, loop, int(0.2 * RATE)), BED


def fx_rain():
    seconds = 6.0
    loop = int(seconds * RATE)
    total = loop + int(0.3 * RATE)
    hiss = sox_pipe(noise_n(total, 22), RATE, ["highpass", "900", "lowpass", "6000",
                                                    "lowpass", "7000"])
    hiss /= np.max(np.abs(hiss))
    rng = np.random.default_rng(23)
    placements = []
    for _ in range(int(total / RATE * 30)):
        pos = int(rng.integers(0, total))
        f = 2000.0 + 3000.0 * rng.random()
        drop = tone(f, 0.02) * env_ad(int(0.02 * RATE), 0.0005, decay=0.004)
        placements.append((pos, drop * 0.4 * rng.random()))
    x = hiss + at(total, placements)
    return seamless(x, loop, int(0.3 * RATE)), AMBIENCE


def fx_night_ambience():
    seconds = 8.0
    loop = int(seconds * RATE)
    total = loop + int(0.5 * RATE)
    t = np.arange(total) / RATE
    wind = sox_pipe(noise_n(total, 24), RATE, ["lowpass", "700", "lowpass", "900"])
    wind /= np.max(np.abs(wind))
    # Gusts whose period divides the loop.
    wind *= 0.55 + 0.45 * np.sin(2 * np.pi * t / 4.0) ** 2
    wind = sox_pipe(wind, RATE, ["bandpass", "400", "0.7q"])
    wind /= np.max(np.abs(wind))
    # Crickets: 4.4 kHz chirps, three pulses each, twice a second.
    placements = []
    for c in range(int(total / RATE * 2) + 1):
        for p in range(3):
            start = int((c * 0.5 + p * 0.045) * RATE)
            chirp = tone(4400.0, 0.03) * np.sin(np.pi * np.arange(int(0.03 * RATE)) /
                                                int(0.03 * RATE)) ** 2
            placements.append((start, 0.25 * chirp))
    crickets = at(total, placements)
    # A distant owl once a loop.
    hoot = tone(glide([(0, 390.0), (0.35, 350.0)]), 0.35, ((1, 1.0), (2, 0.15)))
    hoot *= np.sin(np.pi * np.arange(len(hoot)) / len(hoot)) ** 2
    owl = at(total, [(int(2.5 * RATE), 0.3 * hoot), (int(3.0 * RATE), 0.25 * hoot)])
    x = wind + crickets + sox_pipe(owl, RATE, ["reverb", "80"])
    return seamless(x, loop, int(0.5 * RATE)), AMBIENCE


# ---------------------------------------------------------------- voices

VOICE_RATE = 44100


def envelope(x, rate, smooth=0.02):
    """The loudness contour of a sound (rectified and smoothed over `smooth` seconds)."""
    k = max(int(smooth * rate), 1)
    return np.convolve(np.abs(x), np.ones(k) / k, mode="same")


def designed_voice(text, voice, speed, pitch, semitones=0, formant=0.0, growl=0.0,
                   growl_hz=70.0, breath=0.0, drive=0, extra=(), reverb=40, seed=1):
    """A character voice built on speech: the pitch moved by `semitones` and the formants
    (the size of the throat) by `formant` semitones on their own, driven into distortion,
    with a growl (a rough low buzz riding the speech's loudness) and breath (airy noise above
    the speech's band) layered under it, then a room whose tail dies away in full."""
    chain = []
    if formant:
        # speed moves pitch and formants together; pitch then puts the pitch back where wanted
        chain += ["speed", "%.4f" % (2 ** (formant / 12.0))]
    cents = int(round(100 * (semitones - formant)))
    if cents:
        chain += ["pitch", str(cents)]
    if drive:
        chain += ["overdrive", str(drive), "gain", "-6"]
    x = speak(text, voice, speed, pitch, chain + list(extra), rate=VOICE_RATE)
    x = x / max(np.max(np.abs(x)), 1e-9)
    env = envelope(x, VOICE_RATE)
    env /= max(np.max(env), 1e-9)
    n = len(x)
    rng = np.random.default_rng(seed)
    layers = [x]
    if growl:
        t = np.arange(n) / VOICE_RATE
        f = growl_hz * (1.0 + 0.08 * np.sin(2 * np.pi * 3.1 * t) + 0.05 * rng.standard_normal(n).cumsum() / np.sqrt(n))
        ph = np.cumsum(f) / VOICE_RATE
        buzz = 2.0 * (ph - np.floor(ph)) - 1.0  # sawtooth
        buzz *= 1.0 + 0.5 * rng.standard_normal(n)  # rasp
        buzz = sox_pipe(buzz * env, VOICE_RATE, ["overdrive", "15", "lowpass", "1800"])
        layers.append(growl * buzz / max(np.max(np.abs(buzz)), 1e-9))
    if breath:
        air = sox_pipe(rng.standard_normal(n) * env, VOICE_RATE, ["highpass", "3500", "lowpass", "12000"])
        layers.append(breath * air / max(np.max(np.abs(air)), 1e-9))
    x = mix(*layers)
    x = sox_pipe(x, VOICE_RATE, ["pad", "0", "1.2", "reverb", str(reverb), "50", "100"])
    return trim_silence(x)


def vo(text, voice, speed, pitch, semitones=0, extra=(), level=VOICE, **design):
    def make():
        return designed_voice(text, voice, speed, pitch, semitones, extra=extra, **design), level, VOICE_RATE
    return make


def vo_scream():
    """A woman's scream: a rising, strained shriek, its formants pushed up small and bright,
    distorted, with breath hissing over it."""
    x = designed_voice("Aaaaaaaaaaiiiieeeee!", "en-us+f3", 70, 99, semitones=7, formant=3,
                       drive=12, breath=0.35, extra=["tremolo", "6", "25"], reverb=55, seed=608)
    return x, VOICE, VOICE_RATE


def vo_ghost():
    x = designed_voice("Whooooooooo oooooooo", "en-us+whisper", 60, 80, semitones=3, formant=-2,
                       breath=0.6, extra=["chorus", "0.6", "0.9", "55", "0.4", "0.25", "2", "-t",
                                          "tremolo", "3", "40"], reverb=90, seed=615)
    n = len(x)
    tone_layer = tone(glide([(0, 500.0), (0.8, 700.0), (n / VOICE_RATE, 450.0)], VOICE_RATE),
                      n / VOICE_RATE, rate=VOICE_RATE, vibrato=0.02)
    tone_layer = tone_layer[:n] * np.sin(np.pi * np.arange(len(tone_layer[:n])) / n)
    return mix(x / max(np.max(np.abs(x)), 1e-9), 0.25 * tone_layer), VOICE, VOICE_RATE


def vo_monster():
    x = designed_voice("Rrrraaaaarrgh!", "en-us+Demonic", 90, 10, semitones=-7, formant=-5,
                       growl=0.8, growl_hz=55.0, drive=14, breath=0.2, reverb=50, seed=624)
    return x, VOICE, VOICE_RATE


MONSTER_VOICES = {
    # monster: (text, voice, speed, pitch, semitones, design)
    "pumpkin": ("Ho ho ho! Pumpkin time!", "en-us+m3", 130, 30, -3,
                dict(formant=-2, growl=0.3, drive=4)),
    "blobby": ("Blub blub, blobby blob!", "en-us+f2", 150, 70, 4,
               dict(formant=2, extra=["tremolo", "12", "60", "chorus", "0.7", "0.9", "55", "0.4",
                                      "0.25", "2", "-s"])),
    "devil": ("Heh heh heh! Devilish!", "en-us+Demonic", 120, 20, -5,
              dict(formant=-4, growl=0.6, growl_hz=60.0, drive=8, breath=0.15)),
    "clown": ("Honk honk! Ha ha ha!", "en-us+f4", 170, 90, 5, dict(formant=3, extra=["flanger"])),
    "medusa": ("Sssstay sssstill, ssstone!", "en-us+f5", 110, 60, 0,
               dict(breath=0.5, extra=["chorus", "0.6", "0.9", "50", "0.4", "0.25", "2", "-t"])),
    "ghosty": ("Booooo! Boo hoo!", "en-us+whisper", 90, 80, 3,
               dict(formant=-1, breath=0.5, extra=["tremolo", "4", "50"], reverb=80)),
    "vamp": ("I vant your points!", "en-gb+m7", 110, 25, -4,
             dict(formant=-2, breath=0.2, extra=["echo", "0.8", "0.7", "60", "0.3"])),
    "wolfy": ("Aroooo! Grrrr!", "en-us+croak", 100, 30, -3,
              dict(formant=-3, growl=0.7, growl_hz=65.0, drive=6)),
    "mummy": ("Mmmmmm... unwrap me!", "en-us+grandpa", 80, 20, -4,
              dict(formant=-3, growl=0.3, breath=0.4, extra=["lowpass", "2500"])),
    "franky": ("Franky... alive! Ugh!", "en-us+m2", 85, 15, -6,
               dict(formant=-4, growl=0.5, growl_hz=50.0, drive=5)),
}


def monster_voice(name):
    text, voice, speed, pitch, semis, design = MONSTER_VOICES[name]
    design = dict(design, seed=MONSTERS.index(name) + 1)
    return vo(text, voice, speed, pitch, semis, **design)


def witch(text, seed):
    """A witch's dying cry: a cracked old woman's voice pitched up, formants shrunk, wavering,
    distorted, with hissing breath."""
    def make():
        x = designed_voice(text, "en-us+grandma", 120, 99, semitones=3 + 0.5 * seed, formant=2,
                           drive=5, breath=0.4, extra=["tremolo", "7", "40"], reverb=60,
                           seed=650 + seed)
        return x, VOICE, VOICE_RATE
    return make


def laugh(text, voice, pitch, semitones, **design):
    return vo(text, voice, 140, pitch, semitones, **design)


# ---------------------------------------------------------------- music

def music_devils_organ():
    """A short church-organ flourish in D minor, stereo, stored as MP3."""
    piece, beats = music.devils_organ()
    x = smf.render(piece, MUSIC_RATE)
    x = x[: int((piece.seconds(beats) + 1.5) * MUSIC_RATE)]
    return fade(x, 0.0, 1.5, MUSIC_RATE), MUSIC, MUSIC_RATE


def music_loop(compose, level):
    """A looping piece, rendered once through with its last bars played before it (so the
    loop's head carries the ring and reverb of its own ending) and its first bars after it;
    those are cross-faded over the head, so the loop joins as smoothly as any two bars."""
    piece, bars = compose(passes=3)
    loop_beats = bars * 4
    lead = 8  # beats
    piece.notes = [(b - (loop_beats - lead),) + n[1:] for n in piece.notes
                   for b in (n[0],) if loop_beats - lead <= b < 2 * loop_beats + lead]
    x = smf.render(piece, MUSIC_RATE).mean(axis=1)
    start = int(round(piece.seconds(lead) * MUSIC_RATE))
    loop = int(round(piece.seconds(loop_beats) * MUSIC_RATE))
    overlap = int(0.25 * MUSIC_RATE)
    return seamless(x[: start + loop + overlap], loop, overlap), level, MUSIC_RATE


def music_game_loop():
    return music_loop(music.game_loop, BED)


def music_bonus():
    return music_loop(music.bonus, MUSIC)


def music_front_end():
    return music_loop(music.front_end, BED)


def music_dumdum():
    placements = []
    for i, (note, length) in enumerate(((38, 0.35), (38, 0.35), (37, 1.8))):
        start = int((0.0, 0.45, 0.9)[i] * RATE)
        hit = mix(kick(), 0.8 * pluck(midi(note), length, decay=length / 2, bright=10),
                  0.4 * organ(midi(note + 12), length))
        placements.append((start, hit))
    x = at(int(3.2 * RATE), placements)
    return sox_pipe(x, RATE, ["overdrive", "4", "reverb", "60"]), MUSIC


def sting_game_over():
    """A sad descending 'wah wah wah waaah' over a thunder roll, about five seconds."""
    placements = []
    notes = [(58, 0.55), (57, 0.55), (56, 0.55), (55, 2.2)]
    pos = 0.3
    for note, length in notes:
        f = np.full(int(length * RATE), midi(note))
        if length > 1:
            f = f * (1.0 + 0.015 * np.sin(2 * np.pi * 6 * np.arange(len(f)) / RATE))
        s = tone(f, length, tuple((k, 1.0 / k) for k in range(1, 10)))
        t = np.arange(len(s)) / RATE
        wah = 0.5 + 0.5 * np.minimum(t / 0.15, 1.0)
        s = fade(s * wah, 0.02, 0.15)
        placements.append((int(pos * RATE), s))
        pos += length + 0.05
    horn = sox_pipe(at(int(5.0 * RATE), placements), RATE, ["lowpass", "1800"])
    rumble = sox_synth(5.0, ["brownnoise"], ["lowpass", "200", "fade", "q", "0.5", "5", "2"])
    x = mix(horn / np.max(np.abs(horn)), 0.6 * rumble / np.max(np.abs(rumble)))
    return fade(sox_pipe(x, RATE, ["reverb", "40"]), 0.0, 0.3), MUSIC


def sting_congratulations():
    """A bright fanfare with bells and a crowd-like noise swell, about seven seconds."""
    rate = RATE
    placements = []
    fanfare = [(0.0, 67, 0.2), (0.2, 67, 0.2), (0.4, 67, 0.2), (0.6, 72, 0.9), (1.6, 76, 0.3),
               (1.9, 74, 0.3), (2.2, 76, 0.3), (2.5, 79, 1.6)]
    for start, note, length in fanfare:
        brass = tone(midi(note), length + 0.1, tuple((k, 1.0 / k ** 0.8) for k in range(1, 12)),
                     vibrato=0.004)
        placements.append((int(start * rate), 0.5 * fade(brass, 0.02, 0.08)))
        placements.append((int(start * rate), 0.3 * bell(midi(note + 12), 1.0, decay=0.5)))
    for note in (48, 60, 64, 67, 72):
        placements.append((int(4.1 * rate), 0.25 * organ(midi(note), 2.5)))
    sparkle = [(4.1 + 0.1 * i, 84 + (0, 4, 7, 12, 16, 19, 24)[i % 7]) for i in range(14)]
    for start, note in sparkle:
        placements.append((int(start * rate), 0.15 * bell(midi(note), 0.8, decay=0.3)))
    music = at(int(7.0 * rate), placements)
    cheer = noise(7.0, 25)
    cheer = sox_pipe(cheer, rate, ["bandpass", "1200", "0.5q", "tremolo", "9", "40"])
    t = np.arange(len(cheer)) / rate
    cheer *= np.clip((t - 0.5) / 1.5, 0, 1) * np.clip((7.0 - t) / 1.5, 0, 1)
    x = mix(music / np.max(np.abs(music)), 0.25 * cheer / np.max(np.abs(cheer)))
    return fade(sox_pipe(x, rate, ["reverb", "40"]), 0.0, 0.5), MUSIC


# ---------------------------------------------------------------- the table

def voice_name(monster):
    return "Voice-%s.audio" % monster


# name -> (maker, loops).  Names are the archive members the game requests.
SOUNDS = {
    "Thunder.audio": (fx_thunder, False),
    "rainambience.audio": (fx_rain, True),
    "DevilButtNoise.wav": (fx_fart, False),
    "FireLoop.wav": (fx_fire_loop, True),
    "Splat.wav": (fx_splat, False),
    "MetallicHit.wav": (fx_metallic_hit, False),
    "ExtremeAlarm.wav": (fx_alarm, False),
    "Weirdbreath.wav": (fx_breath, False),
    "ChurchBell.wav": (fx_church_bell, False),
    "Bones.wav": (fx_bones, False),
    "SlabSlide.wav": (fx_slab_slide, False),
    "shimmer.wav": (fx_shimmer, False),
    "type1.wav": (fx_keystroke(1), False),
    "type2.wav": (fx_keystroke(2), False),
    "type3.wav": (fx_keystroke(3), False),
    "type4.wav": (fx_keystroke(4), False),
    "type5.wav": (fx_keystroke(5), False),
    "type6.wav": (fx_keystroke(6), False),
    "WolfHowl(1).wav": (fx_wolf(1, 330.0, 3.0), False),
    "wolf.wav": (fx_wolf(2, 380.0, 2.4), False),
    "wolf2.wav": (fx_wolf(3, 290.0, 3.4), False),
    "Scream.wav": (vo_scream, False),
    "Ghost.wav": (vo_ghost, False),
    "creaky.wav": (fx_creaky, False),
    "Monster(1).wav": (vo_monster, False),
    "Coinin.wav": (fx_coin_in, False),
    "Cashreg.wav": (fx_cash_register, False),
    "DevilsOrgan.audio": (music_devils_organ, False),
    "ambience.audio": (fx_night_ambience, True),
    "buzzer.wav": (fx_buzzer, False),
    "BigStab.wav": (fx_big_stab, False),
    "STABscrapes.wav": (fx_stab_scrapes, False),
    "Woosh.wav": (fx_woosh, False),
    "metalbong.wav": (fx_metal_bong, False),
    "click.wav": (fx_click(2500.0, 40), False),
    "click2.wav": (fx_click(1600.0, 41), False),
    "WitchDead1.wav": (witch("Noooo! I'm melting!", 1), False),
    "WitchDead2.wav": (witch("Curses! Curses!", 2), False),
    "WitchDead3.wav": (witch("Aaaargh! My spells!", 3), False),
    "WitchDead4.wav": (witch("You'll pay for this, my pretty!", 4), False),
    "gamelloop.audio": (music_game_loop, True),
    "dumdum.audio": (music_dumdum, False),
    "EndGameBackground.audio": (music_front_end, True),
    "Portcullis.wav": (fx_portcullis, True),
    "BonusBackground.audio": (music_bonus, True),
    "servicebell.wav": (lambda: (bell(2200.0, 1.5, decay=0.9), EFFECT), False),
    "laff1.wav": (laugh("Ha ha ha ha ha!", "en-us+m3", 40, -2, formant=-2, growl=0.3, seed=878),
                  False),
    "laff2.wav": (laugh("Hee hee hee hee!", "en-us+f4", 90, 3, formant=2, breath=0.4,
                        extra=["tremolo", "8", "30"], seed=879), False),
    "laff3.wav": (laugh("Mwa ha ha ha ha!", "en-us+Demonic", 20, -5, formant=-4, growl=0.6,
                        drive=6, seed=880), False),
    "laff4.wav": (laugh("Ho ho ho ho!", "en-us+croak", 30, -4, formant=-3, growl=0.4, seed=882),
                  False),
    "pain.wav": (vo("Ouch! Owwww!", "en-us+m1", 130, 50, 0, formant=-1, drive=6, breath=0.3,
                    growl=0.2, seed=883), False),
    "heartbeat.wav": (fx_heartbeat, True),
    "GVB-Game-Over-Sound.wav": (sting_game_over, False),
    "GVB-Congratulations-Sound.wav": (sting_congratulations, False),
}
for _m in MONSTERS:
    SOUNDS[voice_name(_m)] = (monster_voice(_m), False)

# ".audio" sources stored as MP3 (a long one-shot piece of music); all others as WAV.
MP3_SOURCES = {"DevilsOrgan.audio"}

# Sources the game asks for directly by their ".wav" name besides the table rows.
DIRECT_WAV = ["EndGameBackground.wav"]


def stored_name(source):
    if source.endswith(".audio"):
        return source[:-6] + (".mp3" if source in MP3_SOURCES else ".wav")
    return source


def finish_one_shot(x, rate):
    """A one-shot leaves no offset and ends in silence: a 20 Hz high-pass takes out any DC, and
    the last stretch (up to 0.3 s, reverb tails included) falls away steeply to nothing, so
    neither its end nor a cut-off clicks."""
    x = sox_pipe(x, rate, ["highpass", "20"], channels=1 if x.ndim == 1 else x.shape[1])
    n = max(min(int(0.3 * rate), len(x) // 5), min(int(0.015 * rate), len(x) // 2))
    if n > 1:
        curve = (1.0 - np.arange(n) / (n - 1)) ** 3
        x = x.copy()
        x[len(x) - n:] *= curve.reshape((-1,) + (1,) * (x.ndim - 1))
    return fade(x, 0.001, 0.0, rate)


def build_one(source, out_dir):
    maker, loops = SOUNDS[source]
    made = maker()
    signal, level = made[0], made[1]
    name = stored_name(source)
    rate = made[2] if len(made) > 2 else (MUSIC_RATE if name.endswith(".mp3") else RATE)
    if loops:
        # a constant offset is taken out whole: a filter would disturb the seam
        signal = signal - signal.mean(axis=0)
    else:
        signal = finish_one_shot(signal, rate)
    x = normalise(signal, level)
    path = os.path.join(out_dir, name)
    if name.endswith(".mp3"):
        write_mp3(path, x, rate)
    else:
        write_wav(path, x, rate)
    return name


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="staging folder")
    parser.add_argument("--only", nargs="*", help="build only these sources")
    args = parser.parse_args()

    out_dir = os.path.join(args.out, "data3")
    os.makedirs(out_dir, exist_ok=True)
    os.makedirs(os.path.join(args.out, "manifest"), exist_ok=True)
    sources = args.only or list(SOUNDS)
    unknown = [s for s in sources if s not in SOUNDS]
    if unknown:
        sys.exit("unknown sound source: %s" % ", ".join(unknown))

    failed = False
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        jobs = {pool.submit(build_one, s, out_dir): s for s in sources}
        for job in concurrent.futures.as_completed(jobs):
            try:
                job.result()
            except Exception as err:  # report every failing sound, then fail
                print("sound %s failed: %s" % (jobs[job], err), file=sys.stderr)
                failed = True
    if failed:
        sys.exit(1)

    if not args.only:
        # the music is rendered from the FluidR3 sound font: its licence goes beside the game
        licences = os.path.join(args.out, "disk", "licences")
        os.makedirs(licences, exist_ok=True)
        shutil.copyfile(SOUND_FONT_LICENCE, os.path.join(licences, "fluid-soundfont-gm.txt"))
        lines = ["data3.dpk::%s\tsound" % s for s in SOUNDS]
        lines += ["data3.dpk::%s\tsound" % s for s in DIRECT_WAV]
        with open(os.path.join(args.out, "manifest", "sounds.txt"), "w") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
