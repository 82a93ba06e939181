#!/usr/bin/python3
"""Checks the staged sounds and videos: names, WAV headers, loop seams, levels, video sizes
and frame counts, and that two builds gave the same bytes.

Usage: media_check.py STAGE [STAGE_OF_A_SECOND_BUILD]
       media_check.py --selftest   (the checks must reject faulty fixtures)
"""

import os
import struct
import subprocess
import sys
import tempfile
import wave

import numpy as np

# Every sound source of the game's asset table, plus the ones loaded directly by name.
TABLE_SOURCES = """Thunder.audio rainambience.audio DevilButtNoise.wav FireLoop.wav Splat.wav
MetallicHit.wav ExtremeAlarm.wav Weirdbreath.wav ChurchBell.wav Bones.wav SlabSlide.wav
shimmer.wav type1.wav type2.wav type3.wav type4.wav type5.wav type6.wav WolfHowl(1).wav
wolf.wav wolf2.wav Scream.wav Ghost.wav creaky.wav Monster(1).wav Coinin.wav Cashreg.wav
DevilsOrgan.audio ambience.audio buzzer.wav BigStab.wav STABscrapes.wav Woosh.wav
metalbong.wav click.wav click2.wav WitchDead1.wav WitchDead2.wav WitchDead3.wav
WitchDead4.wav gamelloop.audio dumdum.audio EndGameBackground.audio Portcullis.wav
BonusBackground.audio servicebell.wav laff1.wav laff2.wav laff3.wav laff4.wav pain.wav
heartbeat.wav EndGameBackground.wav GVB-Game-Over-Sound.wav
GVB-Congratulations-Sound.wav""".split()
MONSTERS = ["pumpkin", "blobby", "devil", "clown", "medusa", "ghosty", "vamp", "wolfy",
            "mummy", "franky"]

# Sounds the game plays looped (by their stored name).
LOOPS = ["gamelloop.wav", "rainambience.wav", "ambience.wav", "FireLoop.wav",
         "heartbeat.wav", "BonusBackground.wav", "EndGameBackground.wav", "Portcullis.wav"]
# The music loops: long enough that the screens under them do not repeat every few seconds.
MUSIC_LOOPS = ["gamelloop.wav", "BonusBackground.wav", "EndGameBackground.wav"]
MUSIC_LOOP_MIN_SECONDS = 60.0
DC_MAX = 0.003  # mean sample value: an offset thumps when a sound starts or stops
END_MAX_DB = -60.0  # the last 10 ms of a one-shot: anything louder is cut off with a click
# Background beds that must stay well under the effects.
QUIET = ["rainambience.wav", "ambience.wav"]

PEAK_MAX_DB = -2.9  # headroom: nothing reaches full scale
PEAK_MIN_DB = -30.0  # nothing is near-silent
RMS_MAX_DB = -13.9  # no sound is so dense that it drowns the others
QUIET_PEAK_MAX_DB = -11.9

VIDEOS = {  # manifest path -> (staged file, width, height, frames, has sound)
    "data4.dpk::GameOver.m2v": ("data4/GameOver.m2v", 800, 600, 120, False),
    "data4.dpk::Congratulations.m2v": ("data4/Congratulations.m2v", 800, 600, 168, False),
    # the attract loop: at least 30 s (768 frames at 24 fps), 640 x 480
    "Attract/Attract.avi": ("disk/Attract/Attract.avi", 640, 480, 768, True),
}

errors = []


def fail(msg):
    errors.append(msg)


# ---------------------------------------------------------------- checks

def read_pcm_wav(path):
    """Parses the header the engine expects: RIFF/WAVE, a 16-byte PCM fmt chunk, then data.
    Returns (channels, rate, samples as floats frames x channels) or raises ValueError."""
    with open(path, "rb") as f:
        blob = f.read()
    if len(blob) < 44 or blob[0:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise ValueError("not a RIFF/WAVE file")
    if blob[12:16] != b"fmt " or struct.unpack_from("<I", blob, 16)[0] != 16:
        raise ValueError("fmt chunk is not a 16-byte chunk at offset 12")
    tag, channels, rate, byte_rate, align, bits = struct.unpack_from("<HHIIHH", blob, 20)
    if tag != 1:
        raise ValueError("format tag %d is not PCM" % tag)
    if channels not in (1, 2) or bits not in (8, 16):
        raise ValueError("%d channels, %d bits" % (channels, bits))
    if align != channels * bits // 8 or byte_rate != rate * align:
        raise ValueError("inconsistent block alignment or byte rate")
    if blob[36:40] != b"data":
        raise ValueError("no data chunk right after the fmt chunk")
    size = struct.unpack_from("<I", blob, 40)[0]
    if size == 0 or size > len(blob) - 44 or size % align:
        raise ValueError("bad data size %d" % size)
    raw = blob[44:44 + size]
    if bits == 16:
        x = np.frombuffer(raw, dtype="<i2").astype(np.float64) / 32768.0
    else:
        x = (np.frombuffer(raw, dtype=np.uint8).astype(np.float64) - 128.0) / 128.0
    return channels, rate, x.reshape(-1, channels)


def seam_problem(x, rate):
    """Returns why a looped sound would click at its seam, or None.

    The jump from the last sample back to the first must be no bigger than the sound's
    typical large step (the 99th percentile of its sample-to-sample steps, with a quarter
    of margin for rounding), and the level must not change across the seam more than it
    changes anywhere inside the sound (a loop that fades out or falls silent before its
    seam pumps every time it repeats)."""
    w = max(int(0.05 * rate), 1)
    for c in range(x.shape[1]):
        ch = x[:, c]
        steps = np.abs(np.diff(ch))
        limit = 1.25 * np.percentile(steps, 99)
        jump = abs(ch[0] - ch[-1])
        if jump > limit:
            return "seam jump %.4f above the typical step %.4f" % (jump, limit)
        levels = [rms_db(ch[i * w:(i + 1) * w]) for i in range(len(ch) // w)]
        inside = max(abs(b - a) for a, b in zip(levels, levels[1:]))
        seam = abs(rms_db(ch[:w]) - rms_db(ch[-w:]))
        if seam > max(inside + 3.0, 6.0):
            return "level jumps %.1f dB across the seam (at most %.1f inside)" % (seam, inside)
    return None


def db(v):
    return 20 * np.log10(max(v, 1e-12))


def rms_db(x):
    return db(np.sqrt(np.mean(x ** 2)))


def level_problem(name, x):
    peak = db(np.max(np.abs(x)))
    rms = db(np.sqrt(np.mean(x ** 2)))
    if peak > PEAK_MAX_DB or peak < PEAK_MIN_DB:
        return "peak %.1f dBFS outside [%.1f, %.1f]" % (peak, PEAK_MIN_DB, PEAK_MAX_DB)
    if rms > RMS_MAX_DB:
        return "RMS %.1f dBFS above %.1f" % (rms, RMS_MAX_DB)
    if name in QUIET and peak > QUIET_PEAK_MAX_DB:
        return "background peak %.1f dBFS above %.1f" % (peak, QUIET_PEAK_MAX_DB)
    return None


def edge_problem(name, x, rate):
    """Returns why a sound would thump or click where it starts or ends, or None: a DC offset
    (any sound), or a one-shot whose last 10 ms are still above -60 dBFS."""
    for c in range(x.shape[1]):
        if abs(np.mean(x[:, c])) > DC_MAX:
            return "DC offset %.4f (at most %.3f)" % (np.mean(x[:, c]), DC_MAX)
    if name not in LOOPS:
        tail = x[-max(int(0.01 * rate), 1):]
        if rms_db(tail) > END_MAX_DB:
            return "ends at %.1f dBFS, not below %.0f: cut off with a click" % (rms_db(tail), END_MAX_DB)
    return None


def read_manifest(path):
    entries = {}
    with open(path) as f:
        for line in f.read().splitlines():
            asset, kind = line.split("\t")
            entries[asset] = kind
    return entries


def check_sounds(stage):
    data3 = os.path.join(stage, "data3")
    manifest = read_manifest(os.path.join(stage, "manifest", "sounds.txt"))
    sources = [a[len("data3.dpk::"):] for a in manifest]
    if any(not a.startswith("data3.dpk::") for a in manifest) or \
            set(manifest.values()) != {"sound"}:
        fail("sounds manifest: every entry must be a data3.dpk:: sound")
    missing = set(TABLE_SOURCES) - set(sources)
    if missing:
        fail("sounds manifest lacks %s" % sorted(missing))
    voices = [s for s in sources if s not in TABLE_SOURCES]
    if len(voices) != 10 or any(not v.endswith(".audio") for v in voices) or \
            any(m not in v.lower() for m, v in zip(MONSTERS, voices)):
        fail("expected ten monster voice .audio sources in monster order, got %s" % voices)

    # Each source resolves as the media library resolves it.
    for src in sources:
        if src.endswith(".audio"):
            base = src[:-len(".audio")]
            if not any(os.path.isfile(os.path.join(data3, base + e)) for e in (".wav", ".mp3")):
                fail("%s resolves to neither %s.wav nor %s.mp3" % (src, base, base))
        elif not os.path.isfile(os.path.join(data3, src)):
            fail("%s missing" % src)

    for name in sorted(os.listdir(data3)):
        path = os.path.join(data3, name)
        if name.endswith(".wav"):
            try:
                channels, rate, x = read_pcm_wav(path)
            except ValueError as err:
                fail("%s: %s" % (name, err))
                continue
            if rate not in (22050, 44100):
                fail("%s: rate %d" % (name, rate))
            problem = level_problem(name, x) or edge_problem(name, x, rate)
            if problem:
                fail("%s: %s" % (name, problem))
            if name in MUSIC_LOOPS and len(x) < MUSIC_LOOP_MIN_SECONDS * rate:
                fail("%s: a %.1f s loop; music loops run at least %.0f s" %
                     (name, len(x) / rate, MUSIC_LOOP_MIN_SECONDS))
            if name in LOOPS:
                problem = seam_problem(x, rate)
                if problem:
                    fail("%s: %s" % (name, problem))
        elif name.endswith(".mp3"):
            out = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-ac",
                                  "1", "-"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            x = np.frombuffer(out.stdout, dtype="<i2").astype(np.float64) / 32768.0
            if out.returncode != 0 or out.stderr or len(x) < 22050:
                fail("%s: does not decode cleanly" % name)
            else:
                peak = db(np.max(np.abs(x)))
                if peak > PEAK_MAX_DB + 0.5 or peak < PEAK_MIN_DB:
                    fail("%s: peak %.1f dBFS" % (name, peak))
        else:
            fail("unexpected file in data3: %s" % name)
    for loop in LOOPS:
        if not os.path.isfile(os.path.join(data3, loop)):
            fail("looped sound %s is not a WAV" % loop)


def probe(path, stream):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-count_frames", "-select_streams", stream,
         "-show_entries", "stream=codec_type,width,height,nb_read_frames", "-of",
         "default=noprint_wrappers=1", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        text=True)
    return dict(l.split("=", 1) for l in out.stdout.split()) if out.returncode == 0 else {}


def check_videos(stage):
    manifest = read_manifest(os.path.join(stage, "manifest", "videos.txt"))
    if manifest != {k: "video" for k in VIDEOS}:
        fail("videos manifest is %s" % manifest)
    for asset, (rel, w, h, frames, sound) in VIDEOS.items():
        path = os.path.join(stage, rel)
        if not os.path.isfile(path):
            fail("%s missing" % rel)
            continue
        info = probe(path, "v:0")
        got = (info.get("width"), info.get("height"), info.get("nb_read_frames"))
        if got != (str(w), str(h), str(frames)):
            fail("%s: size and frames %s, expected %s" % (rel, got, (w, h, frames)))
        if sound and probe(path, "a:0").get("codec_type") != "audio":
            fail("%s: no sound track" % rel)
        if rel.endswith(".m2v"):
            with open(path, "rb") as f:
                if not f.read().endswith(b"\x00\x00\x01\xb7"):
                    fail("%s: no sequence end code" % rel)


def check_same(stage_a, stage_b):
    for root, _dirs, files in os.walk(stage_a):
        for name in files:
            a = os.path.join(root, name)
            b = os.path.join(stage_b, os.path.relpath(a, stage_a))
            with open(a, "rb") as fa:
                da = fa.read()
            try:
                with open(b, "rb") as fb:
                    same = fb.read() == da
            except OSError:
                same = False
            if not same:
                fail("%s differs between two builds" % os.path.relpath(a, stage_a))


# ---------------------------------------------------------------- self test

def selftest():
    """The checks must catch the faults they are there for."""
    rate = 22050
    with tempfile.TemporaryDirectory() as tmp:
        # A loop cut mid-cycle clicks; one holding whole cycles does not.
        t = np.arange(rate) / rate
        whole = 0.5 * np.sin(2 * np.pi * 441 * t)[:, None]  # 441 cycles in 1 s
        cut = whole[:rate - 12]  # ends a quarter cycle short
        assert seam_problem(whole, rate) is None, "a clean loop was flagged"
        assert seam_problem(cut, rate) is not None, "a clicking loop passed"
        # A loop that fades out before its seam (a rendering with a natural ending).
        long = np.tile(whole, (4, 1))
        long[-rate // 2:, 0] *= np.linspace(1.0, 0.0, rate // 2)
        assert seam_problem(long, rate) is not None, "a loop fading out at its seam passed"
        assert seam_problem(np.tile(whole, (4, 1)), rate) is None

        # An extended fmt chunk (18 bytes) or a chunk before "data" is refused.
        path = os.path.join(tmp, "good.wav")
        with wave.open(path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(rate)
            w.writeframes((whole[:, 0] * 32767).astype("<i2").tobytes())
        read_pcm_wav(path)
        with open(path, "rb") as f:
            blob = f.read()
        ext = blob[:16] + struct.pack("<I", 18) + blob[20:36] + b"\x00\x00" + blob[36:]
        fact = blob[:36] + b"fact" + struct.pack("<I", 4) + b"\x00" * 4 + blob[36:]
        for label, bad in (("18-byte fmt", ext), ("fact chunk", fact),
                           ("float", blob[:20] + b"\x03\x00" + blob[22:])):
            p = os.path.join(tmp, "bad.wav")
            with open(p, "wb") as f:
                f.write(bad)
            try:
                read_pcm_wav(p)
            except ValueError:
                continue
            raise AssertionError("%s header accepted" % label)

        # Levels: clipping, near-silence and a dense loud sound are refused.
        assert level_problem("x.wav", 0.5 * np.sign(whole)) is not None
        assert level_problem("x.wav", 0.001 * whole) is not None
        assert level_problem("x.wav", 0.7 * whole) is not None  # RMS -9 dBFS
        short = np.zeros((rate, 1))
        short[100:200, 0] = 0.7 * np.sin(np.arange(100))
        assert level_problem("x.wav", short) is None
        assert level_problem("ambience.wav", short) is not None
        # Edges: an offset, or a one-shot cut off while sounding, is refused; a fade to
        # silence passes, and a loop may end sounding (its seam check covers it).
        faded = whole * np.linspace(1.0, 0.0, len(whole))[:, None] ** 3
        assert edge_problem("x.wav", faded, rate) is None
        assert edge_problem("x.wav", faded + 0.02, rate) is not None
        assert edge_problem("x.wav", whole, rate) is not None
        assert edge_problem("heartbeat.wav", whole, rate) is None
    print("selftest ok")


def main():
    if sys.argv[1:] == ["--selftest"]:
        selftest()
        return 0
    stage = sys.argv[1]
    check_sounds(stage)
    check_videos(stage)
    if len(sys.argv) > 2:
        check_same(stage, sys.argv[2])
    for e in errors:
        print("FAIL: %s" % e)
    if not errors:
        print("media ok")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
