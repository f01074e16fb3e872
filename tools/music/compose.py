#!/usr/bin/env python3
# compose.py - the demo's music as note lists, rendered note by note with sox and mixed to one stereo WAV.
# Needs only sox and the Python standard library; every noise source is seeded (sox -R), so reruns give the same audio.
"""Usage: compose.py WORKDIR OUT.wav [SECTIONS.txt]"""

import concurrent.futures
import hashlib
import os
import re
import subprocess
import sys

# ---- Time grid -----------------------------------------------------------------------------------------------------
# 130 BPM, 16 steps (sixteenths) per 4/4 bar; the demo's sync rows run at 8 per beat, i.e. 2 rows per step.
RATE = 44100
BPM = 130.0
STEP_SECONDS = 60.0 / BPM / 4.0
STEPS_PER_BAR = 16
ROWS_PER_BAR = 32

# name, first bar, bar count, what a timeline sees there
SECTIONS = [
    ("intro",  0,  16, "pads only, fading in"),
    ("build", 16,  16, "hi-hats and sustained bass enter, riser into main"),
    ("main",  32,  16, "kick every beat, clap, offbeat bass, pluck arpeggio"),
    ("break", 48,  16, "pads and a rising noise sweep, no drums"),
    ("finale", 64, 16, "full band plus lead melody, arpeggio an octave up"),
    ("outro", 80,  16, "arpeggio and hats thin out, pads fade to silence"),
]
TOTAL_BARS = 96
# single moments inside the sections: first bar, what happens
CUES = [
    (24, "hats switch from offbeat eighths to sixteenths"),
    (30, "two-bar noise riser starts"),
    (32, "crash + first kick"),
    (64, "crash + kick return, lead melody starts"),
    (82, "master fade-out starts (silent at bar 96)"),
    (88, "arpeggio and hats stop, pads alone"),
]
TOTAL_STEPS = TOTAL_BARS * STEPS_PER_BAR


def stepSample(step):
    # Every boundary is rounded from absolute time, so note lengths never accumulate drift against the row clock.
    return int(round(step * STEP_SECONDS * RATE))


def midiHz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def bars(first, count):
    return range(first, first + count)


# ---- Harmony -------------------------------------------------------------------------------------------------------
# Two-bar chords. Pads voice them around middle C; the root list drives the bass.
CHORDS_MAIN = [  # Am7, Fmaj7, C, G
    {"pad": [45, 57, 60, 64, 67], "root": 45, "arp": [57, 60, 64, 67, 69, 72]},
    {"pad": [41, 57, 60, 64, 65], "root": 41, "arp": [53, 57, 60, 64, 65, 69]},
    {"pad": [48, 55, 60, 64, 67], "root": 48, "arp": [55, 60, 64, 67, 72, 76]},
    {"pad": [43, 55, 59, 62, 67], "root": 43, "arp": [55, 59, 62, 67, 71, 74]},
]
CHORDS_BREAK = [  # F, G, Em, Am: same key, other order, so the break feels suspended
    {"pad": [41, 53, 60, 65, 69]},
    {"pad": [43, 55, 59, 62, 67]},
    {"pad": [40, 55, 59, 64, 67]},
    {"pad": [45, 57, 60, 64, 69]},
]


def chordAt(bar, table):
    return table[(bar // 2) % len(table)]


# ---- Events --------------------------------------------------------------------------------------------------------
# An event is (start step, length in steps, instrument, parameters, gain dB). A track holds no overlapping events:
# it is rendered by concatenating one file per event, with silence in the gaps.

def padTrack():
    ev = []
    for bar in range(0, TOTAL_BARS, 2):
        if bar >= 48 and bar < 64:
            notes, gain = chordAt(bar, CHORDS_BREAK)["pad"], 0.0
        else:
            notes = chordAt(bar, CHORDS_MAIN)["pad"]
            gain = -4.0 if (32 <= bar < 48 or 64 <= bar < 80) else 0.0
        ev.append((bar * 16, 32, "pad", tuple(notes), gain))
    return ev


def bassTrack():
    ev = []
    for bar in bars(16, 16):  # build: long roots, one per bar, two octaves down
        root = chordAt(bar, CHORDS_MAIN)["root"]
        ev.append((bar * 16, 16, "bass_long", (root - 12,), -3.0 if bar < 24 else 0.0))
    for first in (32, 64):
        for bar in bars(first, 16):
            root = chordAt(bar, CHORDS_MAIN)["root"]
            for beat in range(4):
                # Offbeat eighths leave the downbeat to the kick; the last one in odd bars jumps an octave.
                note = root + (12 if (bar % 2 == 1 and beat == 3) else 0)
                if first == 64 and beat == 1:
                    note = root + 7
                ev.append((bar * 16 + beat * 4 + 2, 2, "bass", (note,), 0.0))
    return ev


def kickTrack():
    ev = []
    for first in (32, 64):
        for bar in bars(first, 16):
            for beat in range(4):
                ev.append((bar * 16 + beat * 4, 4, "kick", (), 0.0))
    return ev


def clapTrack():
    ev = []
    for first in (32, 64):
        for bar in bars(first, 16):
            for beat in (1, 3):
                ev.append((bar * 16 + beat * 4, 4, "clap", (), 0.0))
    return ev


def hatTrack():
    ev = []
    for bar in bars(16, 8):  # build, first half: offbeat eighths
        for beat in range(4):
            ev.append((bar * 16 + beat * 4 + 2, 2, "hat", (), -3.0))
    for bar in list(bars(24, 8)) + list(bars(32, 16)) + list(bars(64, 16)) + list(bars(80, 8)):
        for step in range(16):
            if step % 4 == 2 and bar >= 32 and bar < 80:
                ev.append((bar * 16 + step, 1, "hat", (), 0.0))
                continue
            accent = 0.0 if step % 2 == 0 else -6.0
            fade = -((bar - 80) * 1.5) if bar >= 80 else 0.0
            ev.append((bar * 16 + step, 1, "hat", (), accent - 4.0 + fade))
    return ev


def openHatTrack():
    ev = []
    for first in (32, 64):
        for bar in bars(first, 16):
            for beat in range(4):
                ev.append((bar * 16 + beat * 4 + 2, 2, "ohat", (), 0.0))
    return ev


ARP_PATTERNS = [
    [0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 5, 3, 2, 1],
    [0, 2, 1, 3, 2, 4, 3, 5, 4, 2, 3, 1, 2, 0, 1, 2],
]


def arpTrack():
    ev = []
    spans = [(32, 16, 0, 0.0), (64, 16, 12, 0.0), (80, 8, 0, -2.0)]
    for first, count, octave, gain in spans:
        for bar in bars(first, count):
            tones = chordAt(bar, CHORDS_MAIN)["arp"]
            pattern = ARP_PATTERNS[bar % 2]
            for step in range(16):
                accent = 0.0 if step % 4 == 0 else -3.0
                fade = -((bar - 80) * 1.2) if bar >= 80 else 0.0
                ev.append((bar * 16 + step, 1, "arp", (tones[pattern[step]] + octave,), gain + accent + fade))
    return ev


# Eight-bar lead melody for the finale: (note, steps); 0 is a rest. Each line is two bars over one chord.
MELODY = [
    [(76, 4), (74, 2), (72, 2), (74, 4), (76, 4), (69, 8), (72, 4), (76, 4)],   # Am7
    [(77, 6), (76, 2), (72, 4), (69, 4), (72, 12), (0, 4)],                     # Fmaj7
    [(79, 6), (76, 2), (74, 4), (72, 4), (76, 8), (79, 4), (76, 4)],            # C
    [(74, 6), (71, 2), (67, 4), (71, 4), (74, 8), (71, 4), (0, 4)],             # G
]


def leadTrack():
    ev = []
    for loop in range(2):
        step = (64 + loop * 8) * 16
        for line in MELODY:
            for note, length in line:
                if note:
                    ev.append((step, length, "lead", (note,), 0.0))
                step += length
    return ev


def fxTrack():
    ev = []
    # Riser over the last two bars of the build, into the first kick.
    for i in range(32):
        t = i / 31.0
        ev.append((30 * 16 + i, 1, "sweep", (int(500 * 16 ** t), 1.2), -20.0 + 20.0 * t))
    # Crash on the first beat of main and finale.
    for bar in (32, 64):
        ev.append((bar * 16, 32, "crash", (), 0.0))
    # The break: one long sweep that climbs for sixteen bars and lands on the finale.
    for i in range(256):
        t = i / 255.0
        ev.append((48 * 16 + i, 1, "sweep", (int(200 * 35 ** t), 1.5), -26.0 + 24.0 * t ** 1.5))
    return ev


# ---- Instruments ---------------------------------------------------------------------------------------------------
# Each returns the sox effect chain for one note that is exactly n samples long (natural length l <= n, then silence).

def fadeOut(l, attack, release, kind="q"):
    return "fade %s %ds %ds %ds" % (kind, int(attack * RATE), l, min(l, int(release * RATE)))


def instrument(inst, params, n):
    if inst == "pad":
        l = n
        tones = []
        for note in params:
            f = midiHz(note)
            tones.append("sawtooth %.3f sawtooth %.3f" % (f * 0.9971, f * 1.0029))
        return l, "synth %ds %s lowpass 1400 lowpass 1800 tremolo 0.4 12 %s" % (
            l, " ".join(tones), fadeOut(l, 0.35, 0.55, "h"))
    if inst == "bass_long":
        f = midiHz(params[0])
        l = n - 200
        return l, "synth %ds sawtooth %.3f sine %.3f sine %.3f lowpass 500 lowpass 700 %s" % (
            l, f, f, f * 2, fadeOut(l, 0.08, 0.3, "h"))
    if inst == "bass":
        f = midiHz(params[0])
        l = int(n * 0.85)
        return l, "synth %ds sawtooth %.3f sine %.3f lowpass 800 lowpass 1100 %s" % (l, f, f / 2, fadeOut(l, 0.004, 0.12, "h"))
    if inst == "kick":
        l = min(n, int(0.34 * RATE))
        return l, "synth %ds sine 165/42 %s" % (l, fadeOut(l, 0.001, 0.33, "q"))
    if inst == "clap":
        l = min(n, int(0.17 * RATE))
        return l, "synth %ds whitenoise bandpass 1400 1.6o lowpass 6000 %s" % (l, fadeOut(l, 0.001, 0.165, "l"))
    if inst == "hat":
        l = min(n, int(0.045 * RATE))
        return l, "synth %ds whitenoise highpass 7500 highpass 7500 %s" % (l, fadeOut(l, 0.0005, 0.044, "l"))
    if inst == "ohat":
        l = min(n, int(0.2 * RATE))
        return l, "synth %ds whitenoise highpass 6500 highpass 6500 %s" % (l, fadeOut(l, 0.001, 0.19, "l"))
    if inst == "crash":
        l = min(n, int(3.2 * RATE))
        return l, "synth %ds whitenoise highpass 3500 lowpass 12000 %s" % (l, fadeOut(l, 0.001, 3.1, "l"))
    if inst == "arp":
        f = midiHz(params[0])
        l = n
        return l, "synth %ds pluck %.3f lowpass 3800 highpass 180 %s" % (l, f, fadeOut(l, 0.002, 0.03, "h"))
    if inst == "lead":
        f = midiHz(params[0])
        l = n - int(0.02 * RATE)
        return l, "synth %ds square %.3f triangle %.3f triangle %.3f lowpass 2400 lowpass 3200 %s" % (
            l, f, f, f * 1.004, fadeOut(l, 0.012, 0.09, "h"))
    raise ValueError("unknown instrument " + inst)


# ---- Rendering -----------------------------------------------------------------------------------------------------

class Renderer:
    def __init__(self, work):
        self.work = work
        self.jobs = {}  # file -> argv
        os.makedirs(os.path.join(work, "notes"), exist_ok=True)

    def noteFile(self, inst, params, gain, n, start):
        if inst == "rest":
            argv = ["-n", "{out}", "trim", "0", "%ds" % n]
        elif inst == "sweep":
            # Filtered slices of one long seeded noise file: contiguous noise, so slices join without a seam, and
            # a 2048-sample lead-in lets the filter settle before the kept part.
            centre, octaves = params
            pre = 2048
            argv = [self.noiseFile(), "{out}", "trim", "%ds" % (start - pre), "%ds" % (n + pre),
                    "bandpass", str(centre), "%.2fo" % octaves, "trim", "%ds" % pre, "gain", "%.2f" % gain]
        else:
            l, chain = instrument(inst, params, n)
            # synth writes at full scale; the headroom keeps the filters after it from clipping.
            chain = re.sub(r" (lowpass|highpass|bandpass|fade) ", r" gain -8 \1 ", chain, count=1)
            argv = ["-n", "{out}"] + chain.split() + ["pad", "0", "%ds" % (n - l), "gain", "%.2f" % gain]
        key = hashlib.sha1(repr(argv).encode()).hexdigest()[:16]
        out = os.path.join(self.work, "notes", key + ".wav")
        self.jobs[out] = [a.replace("{out}", out) for a in argv]
        return out

    def noiseFile(self):
        path = os.path.join(self.work, "noise.wav")
        if not os.path.exists(path):
            sox(["-n", path, "synth", "%ds" % (stepSample(TOTAL_STEPS) + 4096), "pinknoise"])
        return path

    def renderAll(self):
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
            list(pool.map(sox, self.jobs.values()))
        self.jobs = {}


def sox(argv):
    # -R seeds sox's noise and pluck generators, so every run yields the same samples.
    if argv[0] == "-n":
        cmd = ["sox", "-R", "-D", "-V2", "-r", str(RATE), "-c", "1", "-n", "-b", "24"] + argv[1:]
    else:
        cmd = ["sox", "-R", "-D", "-V2"] + argv
    res = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if "clipped" in res.stderr:
        sys.stderr.write("compose: clipping in: %s\n%s" % (" ".join(cmd[:12]), res.stderr))
    if res.returncode != 0:
        raise RuntimeError("sox failed: %s\n%s" % (" ".join(cmd), res.stderr))


def sequence(renderer, events):
    """Turns a track's events into the ordered list of note files that fill [0, TOTAL_STEPS) exactly."""
    files = []
    pos = 0
    for start, length, inst, params, gain in sorted(events, key=lambda e: e[0]):
        if start < pos:
            raise ValueError("overlapping events at step %d" % start)
        if start > pos:
            files.append(renderer.noteFile("rest", (), 0, stepSample(start) - stepSample(pos), 0))
        n = stepSample(start + length) - stepSample(start)
        files.append(renderer.noteFile(inst, params, gain, n, stepSample(start)))
        pos = start + length
    if pos < TOTAL_STEPS:
        files.append(renderer.noteFile("rest", (), 0, stepSample(TOTAL_STEPS) - stepSample(pos), 0))
    return files


def concat(files, out, work, name):
    # sox opens every input at once, so long tracks are joined in chunks.
    parts = []
    for i in range(0, len(files), 256):
        part = os.path.join(work, "%s_part%03d.wav" % (name, i // 256))
        sox(files[i:i + 256] + ["-b", "24", part])
        parts.append(part)
    sox(parts + ["-b", "24", out])
    for p in parts:
        os.remove(p)


def main():
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__ + "\n")
        return 2
    work, outWav = sys.argv[1], sys.argv[2]
    sectionsTxt = sys.argv[3] if len(sys.argv) > 3 else None
    renderer = Renderer(work)
    tracks = {
        "pad": padTrack(), "bass": bassTrack(), "kick": kickTrack(), "clap": clapTrack(), "hat": hatTrack(),
        "ohat": openHatTrack(), "arp": arpTrack(), "lead": leadTrack(), "fx": fxTrack(),
    }
    fileLists = {name: sequence(renderer, ev) for name, ev in tracks.items()}
    renderer.renderAll()
    mono = {}
    for name, files in fileLists.items():
        mono[name] = os.path.join(work, name + "_mono.wav")
        concat(files, mono[name], work, name)

    # Placement and space per track; every track is normalised first so the mix weights below are the balance.
    dot8 = 3 * STEP_SECONDS * 1000.0
    quarter = 4 * STEP_SECONDS * 1000.0
    stereo = {}
    chains = {
        "pad":  ["remix", "1", "1", "gain", "-6", "reverb", "70", "50", "100", "100", "20", "0"],
        "bass": ["remix", "1", "1"],
        "kick": ["remix", "1", "1"],
        "clap": ["remix", "1", "1", "gain", "-6", "reverb", "35", "50", "60", "100", "5", "-3"],
        "hat":  ["remix", "1v0.75", "1v1.0"],
        "ohat": ["remix", "1v1.0", "1v0.7"],
        "lead": ["gain", "-8", "echo", "0.8", "0.7", "%.1f" % dot8, "0.35", "remix", "1", "1",
                 "reverb", "50", "50", "80", "100", "10", "-2"],
        "fx":   ["remix", "1", "1", "gain", "-6", "reverb", "60", "40", "100", "100", "0", "0"],
    }
    for name, path in mono.items():
        stereo[name] = os.path.join(work, name + "_st.wav")
        if name == "arp":
            # Ping-pong: dotted-eighth echo on the left, quarter echo on the right.
            left = os.path.join(work, "arp_l.wav")
            right = os.path.join(work, "arp_r.wav")
            sox([path, "-b", "24", left, "gain", "-8", "echo", "0.8", "0.8", "%.1f" % dot8, "0.4", "%.1f" % (2 * dot8), "0.16"])
            sox([path, "-b", "24", right, "gain", "-8", "echo", "0.8", "0.8", "%.1f" % quarter, "0.3", "%.1f" % (3 * quarter), "0.12"])
            sox(["-M", left, right, "-b", "24", stereo[name], "gain", "-n", "-1"])
        else:
            sox([path, "-b", "24", "-c", "2", stereo[name]] + chains[name] + ["gain", "-n", "-1"])

    weights = {"pad": 0.48, "bass": 0.50, "kick": 0.62, "clap": 0.22, "hat": 0.13, "ohat": 0.12,
               "arp": 0.30, "lead": 0.26, "fx": 0.22}
    mixIn = []
    for name in tracks:
        # Half scale: the mix is renormalised below, and the sum of peaks must not clip on the way.
        mixIn += ["-v", "%.3f" % (0.5 * weights[name]), stereo[name]]
    total = stepSample(TOTAL_STEPS)
    fadeStart = stepSample(82 * 16)
    fadeIn = stepSample(2 * 16)
    sox(["-m"] + mixIn + ["-b", "24", os.path.join(work, "mix.wav")])
    # Master: trim to the exact length, remove sub-rumble, fade the intro in and the outro out, peak at -2 dBFS so
    # the encoder's overshoot stays below -1 dBFS.
    subprocess.run(["sox", "-R", "-V2", os.path.join(work, "mix.wav"), "-b", "16", outWav,
                    "trim", "0", "%ds" % total, "highpass", "28",
                    "fade", "h", "%ds" % fadeIn, "%ds" % total, "%ds" % (total - fadeStart),
                    "gain", "-n", "-2"], check=True)

    if sectionsTxt:
        with open(sectionsTxt, "w") as f:
            f.write("# Sections of assets/zq2018/music.mp3 (written by tools/make_music.sh)\n")
            f.write("# 130 BPM, 4/4; 8 rows per beat, 32 rows per bar; row = seconds * 52/3\n")
            f.write("# %-7s %5s %6s %9s %7s  %s\n" % ("section", "bar", "bars", "second", "row", "content"))
            for name, first, count, what in SECTIONS:
                f.write("  %-7s %5d %6d %9.3f %7d  %s\n" % (name, first, count, first * 16 * STEP_SECONDS,
                                                            first * ROWS_PER_BAR, what))
            f.write("  %-7s %5d %6s %9.3f %7d  %s\n" % ("end", TOTAL_BARS, "-", TOTAL_STEPS * STEP_SECONDS,
                                                        TOTAL_BARS * ROWS_PER_BAR, "end of audio"))
            f.write("# cues\n")
            for bar, what in CUES:
                f.write("  %-7s %5d %6s %9.3f %7d  %s\n" % ("cue", bar, "-", bar * 16 * STEP_SECONDS,
                                                            bar * ROWS_PER_BAR, what))
    return 0


if __name__ == "__main__":
    sys.exit(main())
