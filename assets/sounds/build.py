#!/usr/bin/python3
"""Builds every sound of the game into STAGE/data3/ and lists them in STAGE/manifest/sounds.txt.

Effects are sox syntheses, voices come from espeak-ng shaped by sox effects, music and the
looping ambiences are drawn sample by sample with numpy (fixed seeds) and finished by sox.
Every file is peak-normalised to the level of its class, so that no sound drowns the others.
Loops are cut from a longer rendering and their ends cross-faded, so that they repeat
without a click.

Usage: /usr/bin/python3 assets/sounds/build.py --out STAGE [--only NAME ...]
"""

import argparse
import concurrent.futures
import os
import subprocess
import sys
import wave

import numpy as np

RATE = 22050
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


def trim_silence(x, threshold=1e-3):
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
    crack = sox_synth(0.5, ["whitenoise"], ["highpass", "500", "fade", "q", "0.003", "0.5",
                                            "0.45"])
    rumble = sox_synth(4.0, ["brownnoise"], ["lowpass", "180", "lowpass", "300", "tremolo",
                                             "3", "60", "fade", "q", "0.05", "4", "3"])
    x = mix(0.7 * crack, 2.0 * rumble)
    return sox_pipe(x, RATE, ["reverb", "60"]), EFFECT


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
    x = mix(bell(196.0, 4.0, decay=1.8), 0.6 * bell(392.0 * 1.003, 4.0, decay=1.0))
    return sox_pipe(x, RATE, ["reverb", "70", "50", "100"]), EFFECT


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
        clack = noise(0.04, 30 + k) * env_ad(int(0.04 * RATE), 0.0005, decay=0.006)
        body = tone(1400.0 + 300.0 * rng.random(), 0.04, ((1, 1.0), (2.3, 0.4)))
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
    f = glide([(0.0, 18.0), (0.4, 35.0), (0.9, 22.0), (1.4, 45.0), (1.8, 30.0)])
    phase = np.cumsum(f) / RATE
    pulses = (np.diff(np.floor(phase), prepend=0.0) > 0).astype(np.float64)
    x = sox_pipe(pulses, RATE, ["bandpass", "700", "8q", "bandpass", "1300", "6q", "gain",
                                "20", "reverb", "30"])
    return fade(x, 0.02, 0.1), EFFECT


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
    x = bell(146.8, 3.0, decay=1.5) + 0.5 * bell(233.0, 3.0, decay=0.9)
    return sox_pipe(x, RATE, ["reverb", "50"]), EFFECT


def fx_click(freq, seed):
    def make():
        x = noise(0.025, seed) * env_ad(int(0.025 * RATE), 0.0003, decay=0.003)
        x += tone(freq, 0.025) * env_ad(int(0.025 * RATE), 0.0003, decay=0.005)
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

def voice_fx(semitones=0, extra=()):
    chain = []
    if semitones:
        chain += ["pitch", str(semitones * 100)]
    return chain + list(extra)


def vo(text, voice, speed, pitch, semitones=0, extra=(), level=VOICE):
    def make():
        x = speak(text, voice, speed, pitch,
                  voice_fx(semitones, list(extra) + ["pad", "0", "0.6", "reverb", "40"]))
        return trim_silence(x), level
    return make


def vo_scream():
    x = speak("Aaaaaaaaaaiiiieeeee!", "en-us+f3", 70, 99,
              ["pitch", "500", "overdrive", "8", "tremolo", "6", "30", "pad", "0", "0.8",
               "reverb", "60"])
    return trim_silence(x), VOICE


def vo_ghost():
    x = speak("Whooooooooo oooooooo", "en-us+whisper", 60, 80,
              ["pitch", "300", "chorus", "0.6", "0.9", "55", "0.4", "0.25", "2", "-t",
               "tremolo", "3", "40", "pad", "0", "1", "reverb", "90", "50", "100"])
    tone_layer = tone(glide([(0, 500.0), (0.8, 700.0), (1.8, 450.0)]), 1.8, vibrato=0.02)
    tone_layer *= np.sin(np.pi * np.arange(len(tone_layer)) / len(tone_layer))
    return trim_silence(mix(x / max(np.max(np.abs(x)), 1e-9), 0.3 * tone_layer)), VOICE


def vo_monster():
    x = speak("Rrrraaaaarrgh!", "en-us+Demonic", 90, 10,
              ["pitch", "-700", "overdrive", "12", "lowpass", "2500", "pad", "0", "0.6",
               "reverb", "50"])
    return trim_silence(x), VOICE


MONSTER_VOICES = {
    # monster: (text, voice, speed, pitch, semitones, extra effects)
    "pumpkin": ("Ho ho ho! Pumpkin time!", "en-us+m3", 130, 30, -3, ["overdrive", "4"]),
    "blobby": ("Blub blub, blobby blob!", "en-us+f2", 150, 70, 4,
               ["tremolo", "12", "60", "chorus", "0.7", "0.9", "55", "0.4", "0.25", "2", "-s"]),
    "devil": ("Heh heh heh! Devilish!", "en-us+Demonic", 120, 20, -5, ["overdrive", "8"]),
    "clown": ("Honk honk! Ha ha ha!", "en-us+f4", 170, 90, 5, ["flanger"]),
    "medusa": ("Sssstay sssstill, ssstone!", "en-us+f5", 110, 60, 0,
               ["chorus", "0.6", "0.9", "50", "0.4", "0.25", "2", "-t"]),
    "ghosty": ("Booooo! Boo hoo!", "en-us+whisper", 90, 80, 3, ["tremolo", "4", "50"]),
    "vamp": ("I vant your points!", "en-gb+m7", 110, 25, -4, ["echo", "0.8", "0.7", "60",
                                                              "0.3"]),
    "wolfy": ("Aroooo! Grrrr!", "en-us+croak", 100, 30, -3, ["overdrive", "6"]),
    "mummy": ("Mmmmmm... unwrap me!", "en-us+grandpa", 80, 20, -4, ["lowpass", "2000"]),
    "franky": ("Franky... alive! Ugh!", "en-us+m2", 85, 15, -6, ["overdrive", "5"]),
}


def monster_voice(name):
    text, voice, speed, pitch, semis, extra = MONSTER_VOICES[name]
    return vo(text, voice, speed, pitch, semis, extra)


def witch(text, seed):
    def make():
        x = speak(text, "en-us+grandma", 120, 99,
                  ["pitch", str(300 + 50 * seed), "tremolo", "7", "40", "overdrive", "3",
                   "pad", "0", "0.8", "reverb", "60"])
        return trim_silence(x), VOICE
    return make


def laugh(text, voice, pitch, semitones, extra=()):
    return vo(text, voice, 140, pitch, semitones, extra)


# ---------------------------------------------------------------- music

def music_devils_organ():
    """A short organ flourish in D minor, stereo, stored as MP3."""
    rate = MUSIC_RATE
    beat = 0.22
    line = [(74, 1), (72, 1), (74, 6), (72, 1), (70, 1), (69, 1), (67, 1), (66, 2), (67, 4),
            (62, 8)]
    placements = []
    pos = 0.0
    for note, length in line:
        dur = length * beat
        placements.append((int(pos * rate), organ(midi(note), dur + 0.05, rate)))
        placements.append((int(pos * rate), 0.6 * organ(midi(note - 12), dur + 0.05, rate)))
        pos += dur
    chord_at = pos
    for note in (38, 50, 53, 57, 62):
        placements.append((int(chord_at * rate), 0.7 * organ(midi(note), 2.5, rate)))
    mono = at(int((chord_at + 3.5) * rate), placements)
    x = sox_pipe(np.column_stack([mono, mono]).ravel(), rate,
                 ["reverb", "-w", "70", "50", "100", "60"], channels=2)
    return fade(x, 0.0, 0.5, rate), MUSIC


def music_loop(bpm, beats, events_fn, rate, effects, level):
    beat_samples = int(round(60.0 / bpm * rate))
    events = events_fn(beat_samples, rate)
    x = render_pattern(beats, beat_samples, events, rate)
    x = sox_pipe(x, rate, effects)
    loop = beats * beat_samples
    # Keep the second repetition (which carries the first one's echoes) and its overlap.
    return seamless(x[:2 * loop + int(0.25 * rate)], loop, int(0.25 * rate)), level


def ambience_music_events(beat_samples, rate):
    # D minor, 12 beats: a plucked bass ostinato, a soft organ pad and a bell now and then.
    ev = []
    bass = [50, 57, 53, 57, 50, 57, 53, 57, 49, 57, 52, 57]
    for i, n in enumerate(bass):
        ev.append((i, 0.5 * pluck(midi(n - 12), 0.6, rate, decay=0.2, bright=5)))
    for b, chord in ((0, (62, 65, 69)), (6, (61, 64, 69))):
        for n in chord:
            ev.append((b, 0.12 * organ(midi(n), 6 * 60.0 / 90.0, rate)))
    ev.append((4.5, 0.25 * bell(midi(81), 2.0, rate, decay=0.8)))
    ev.append((10.5, 0.2 * bell(midi(77), 2.0, rate, decay=0.8)))
    return ev


def bonus_music_events(beat_samples, rate):
    # A bouncy spook-rock riff, 16 beats: kick, snare, hats, walking bass and an organ riff.
    ev = []
    for b in range(16):
        ev.append((b, 0.8 * kick(rate)))
        ev.append((b + 0.5, 0.25 * hat(100 + b, rate)))
        if b % 2 == 1:
            ev.append((b, 0.5 * snare(200 + b, rate)))
    bass = [45, 45, 52, 45, 48, 48, 55, 48, 50, 50, 57, 50, 52, 51, 50, 47]
    for b, n in enumerate(bass):
        ev.append((b, 0.5 * pluck(midi(n - 12), 0.45, rate, decay=0.15, bright=6)))
    riff = [(0, 69), (0.5, 72), (1, 76), (1.5, 75), (2, 76), (3, 72),
            (4, 72), (4.5, 76), (5, 79), (5.5, 78), (6, 79), (7, 76),
            (8, 74), (8.5, 77), (9, 81), (9.5, 80), (10, 81), (11, 77),
            (12, 76), (12.5, 75), (13, 74), (13.5, 72), (14, 71), (15, 68)]
    for b, n in riff:
        ev.append((b, 0.22 * organ(midi(n), 0.24, rate)))
    return ev


def front_end_music_events(beat_samples, rate):
    # A spooky waltz-like tune, 16 beats: bass on one, chords on two and three, a bell tune.
    ev = []
    harmony = [(57, (60, 64, 69)), (53, (60, 65, 69)), (52, (59, 64, 68)), (57, (60, 64, 69))]
    for bar in range(4):
        root, chord = harmony[bar]
        b0 = bar * 4
        ev.append((b0, 0.5 * pluck(midi(root - 12), 0.9, rate, decay=0.3, bright=6)))
        ev.append((b0 + 2, 0.4 * pluck(midi(root - 5), 0.6, rate, decay=0.25, bright=6)))
        for off in (1, 3):
            for n in chord:
                ev.append((b0 + off, 0.12 * pluck(midi(n), 0.4, rate, decay=0.12, bright=4)))
    tune = [(0, 76), (1, 77), (1.5, 76), (2, 75), (3, 76), (4, 81), (6, 77), (7, 76),
            (8, 75), (9, 76), (9.5, 75), (10, 74), (11, 75), (12, 76), (13, 72), (14, 69)]
    for b, n in tune:
        ev.append((b, 0.3 * bell(midi(n), 1.0, rate, decay=0.5)))
    return ev


def music_game_loop():
    return music_loop(90, 12, ambience_music_events, RATE,
                      ["lowpass", "5000", "reverb", "60"], BED)


def music_bonus():
    return music_loop(120, 16, bonus_music_events, RATE, ["reverb", "25"], MUSIC)


def music_front_end():
    return music_loop(100, 16, front_end_music_events, RATE, ["reverb", "45"], BED)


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
    "laff1.wav": (laugh("Ha ha ha ha ha!", "en-us+m3", 40, -2), False),
    "laff2.wav": (laugh("Hee hee hee hee!", "en-us+f4", 90, 3, ["tremolo", "8", "30"]), False),
    "laff3.wav": (laugh("Mwa ha ha ha ha!", "en-us+Demonic", 20, -5, ["overdrive", "5"]),
                  False),
    "laff4.wav": (laugh("Ho ho ho ho!", "en-us+croak", 30, -4), False),
    "pain.wav": (vo("Ouch! Owwww!", "en-us+m1", 130, 50, 0, ["overdrive", "3"]), False),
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


def build_one(source, out_dir):
    maker, loops = SOUNDS[source]
    result = maker()
    signal, level = maker()
    name = stored_name(source)
    rate = MUSIC_RATE if name.endswith(".mp3") else RATE
    if not loops:
        # A one-shot starts and ends at silence: no click when it starts or is cut off.
        signal = fade(signal, 0.001, 0.01, rate)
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
        lines = ["data3.dpk::%s\tsound" % s for s in SOUNDS]
        lines += ["data3.dpk::%s\tsound" % s for s in DIRECT_WAV]
        with open(os.path.join(args.out, "manifest", "sounds.txt"), "w") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
