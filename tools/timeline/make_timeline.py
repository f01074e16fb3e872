#!/usr/bin/env python3
"""make_timeline.py - writes the demo's timeline and its sync tracks, keyed to the music's sections.

usage: tools/timeline/make_timeline.py TRACKTOOL [ASSETS] | --check [ASSETS]
  TRACKTOOL  the built track tool (build/tracktool)
  ASSETS     the asset directory to write into (default: assets/ beside tools/)
  --check    writes nothing: exits 1 when ASSETS/demo.segments or a track source differs from what it would write

Writes ASSETS/demo.segments in the full VERSION:2 form the program itself saves (so a run leaves it byte
for byte as it is), ASSETS/sync_*.track.txt (the readable sources) and, through the track tool,
ASSETS/sync_*.track. The tracks sit in the asset directory itself, where the sync device looks first. The music runs at 130 BPM with 8 rows a beat: one bar is 32 rows, and its
sections start every 16 bars (see tools/music_sections.txt). The layer names and the default layer list come
from the program's own table in post/fx_segments.h.
"""
import os
import re
import subprocess
import sys

BAR = 32  # rows
SECTIONS = [  # (name, first bar, linear RGB of the segment's colour grade)
    ("intro", 0, (0.02, 0.03, 0.10)),
    ("build", 16, (0.05, 0.12, 0.22)),
    ("main", 32, (0.30, 0.10, 0.05)),
    ("break", 48, (0.03, 0.08, 0.06)),
    ("finale", 64, (0.40, 0.22, 0.06)),
    ("outro", 80, (0.06, 0.03, 0.08)),
]
END_BAR = 96

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "post", "fx_segments.h")


def layer_table(path=HEADER):
    """The layer names by code and the default layer list by slot, as post/fx_segments.h defines them."""
    with open(path, encoding="utf-8") as f:
        text = f.read()

    def block(pattern):
        m = re.search(pattern + r"\s*=?\s*\{(.*?)\};", text, re.S)
        if not m:
            raise SystemExit("make_timeline: %s not found in %s" % (pattern, path))
        return m.group(1)

    codes = {m.group(1): int(m.group(2)) for m in re.finditer(r"(FX_LAYER_\w+)\s*=\s*(\d+)", block(r"enum FxLayerKind"))}
    names = re.findall(r'"([^"]*)"', block(r"kFxLayerNames\[FX_LAYER_KINDS\]"))
    if len(names) != codes.get("FX_LAYER_KINDS"):
        raise SystemExit("make_timeline: %d layer names for %s kinds in %s" % (len(names), codes.get("FX_LAYER_KINDS"), path))
    defaults = [names[codes[kind]] for kind in re.findall(r"FX_LAYER_\w+", block(r"kFxDefaultLayers\[\]"))]
    return names, defaults


# The layer names, and the default layer list of every segment by slot.
LAYER_NAMES, DEFAULT_LAYERS = layer_table()


def rows_per_second(path=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tweak", "sync.h")):
    """The row clock as tweak/sync.h defines it."""
    with open(path, encoding="utf-8") as f:
        m = re.search(r"SYNC_ROWS_PER_SECOND = ([0-9.]+) / ([0-9.]+);", f.read())
    if not m:
        raise SystemExit("make_timeline: SYNC_ROWS_PER_SECOND not found in %s" % path)
    return float(m.group(1)) / float(m.group(2))


ROWS_PER_SECOND = rows_per_second()


def f(values):
    return " ".join("%f" % v for v in values)


def params(name, section):
    """Parameter text of a slot, formatted as the program writes it; None for types without parameters."""
    if section is None:  # an unused segment keeps the zeroed blocks of a fresh timeline
        return {"Aberration": f([0, 0]), "Glow": f([0] * 8) + " 0 0", "Tonemap": f([0] * 18),
                "RenderSetup": f([0, 0, 0]) + " 0 0", "DOF": "%f %f, %f %f" % (0, 0, 0, 0)}.get(name)
    index, (_, _, rgb) = section
    if name == "Aberration":
        return f([0.4 + 0.3 * (index % 3), 0.5])
    if name == "Glow":
        return f([0.8, 0.8, 0.8, 0.8, 0.6, 0.4, 0.3, 0.2]) + " 4 4"
    if name == "Tonemap":
        # From black the grade gives its lift: the wheel's colour around its mean, plus the mean itself.
        mean = sum(rgb) / 3.0
        return f(list(rgb) + [mean] + [0] * 4 + [0] * 4 + [0] * 4 + [0, 1])
    if name == "RenderSetup":
        return f([1.0, 0.1, 8.0]) + " 0 0"
    if name == "DOF":
        return "%f %f, %f %f" % (0.9, 4.0, 1.0, 200.0)
    return None


# Layers a used segment runs. Until a scene draws into colour target A every frame, A keeps what the
# frame's second, fourth, ... drawing layer wrote, and grading that again frame after frame drifts every
# colour to mid grey; with the grade as the one drawing layer, A stays black and each section shows its
# own colour. The other layers keep their parameters, ready for the scenes. The image layers draw in place
# into the current target: they show once a layer drawn through the composite pass runs before them.
USED_LAYERS = ("Clear", "Effect", "Front image1", "Front image2", "Tonemap")
for _name in USED_LAYERS + ("Aberration", "Glow", "RenderSetup", "DOF"):
    if _name not in LAYER_NAMES:
        raise SystemExit("make_timeline: the program has no layer named %s" % _name)


def enabled(name, section):
    return 1 if section is None or name in USED_LAYERS else 0


def segments_text():
    lines = ["VERSION:2"]
    for s in range(32):
        section = (s, SECTIONS[s]) if s < len(SECTIONS) else None
        lines += ["SEGMENT:%d" % s, "NAME:%s" % (section[1][0] if section else "Segment %d" % s)]
        for slot, name in enumerate(DEFAULT_LAYERS):
            if section and slot == 0:
                name = "Clear"  # every used segment starts from cleared targets
            lines += ["LAYER:%d" % slot, "ENABLED:%d" % enabled(name, section), "NAME:%s" % name]
            p = params(name, section)
            if p is not None:
                lines.append("PARAMS:%s" % p)
            lines.append("LAYER_END")
        lines.append("SEGMENT_END")
    return "\n".join(lines) + "\n"


def tracks():
    """Track sources: name -> list of (row, value, interpolation)."""
    idx = [(bar * BAR, float(i), "step") for i, (_, bar, _) in enumerate(SECTIONS)]
    end = END_BAR * BAR
    gtime = [(0, 0.0, "linear"), (end, end / ROWS_PER_SECOND, "step")]
    strength = []
    factor = []
    for i, (name, bar, _) in enumerate(SECTIONS):
        on = name in ("main", "finale")
        strength.append((bar * BAR, 0.8 if on else 0.0, "step"))
        factor.append((bar * BAR, 1.0 + 0.5 * i, "linear"))
    factor.append((end, 1.0, "step"))
    keys = {"fx:idx": idx, "fx:gtime": gtime, "edgedetect:strength": strength, "edgedetect:factor": factor}
    keys.update(overlay_tracks())
    return keys


# When the overlay images of assets/zq2018/gfx show (tools/gfxgen/make_images.py draws them): per image layer
# (1 = "Front image1", which wobbles its image by the flow map in slot 99; 2 = "Front image2") a list of
# (slot, first bar, last bar). Each fades and settles in over its first bar, grows slowly, and fades out over
# its last; between appearances the scale is 0, which draws nothing.
OVERLAY_SHOWS = {
    1: [(1, 33, 41), (2, 49, 52), (3, 53, 56), (4, 57, 60), (5, 61, 64), (8, 88, 95)],
    2: [(6, 72, 76), (7, 76, 80)],
}
OVERLAY_SETTLE = {1: 1.5, 2: 2.0}  # the distortion while an image fades in or out
OVERLAY_STILL = {1: 0.0, 2: 0.2}   # ... and while it shows


def overlay_tracks():
    """The ten overlay tracks: slot, scale, transparency, distortion and depth of both image layers."""
    out = {}
    for layer, shows in OVERLAY_SHOWS.items():
        idx, scale, trans, dist = [], [], [], []
        if shows[0][1] > 0:
            scale.append((0, 0.0, "step"))
        for slot, first, last in shows:
            a, b = first * BAR, last * BAR
            idx.append((a, float(slot), "step"))
            scale += [(a, 0.8, "linear"), (b - 1, 0.9, "step"), (b, 0.0, "step")]
            trans += [(a, 1.0, "linear"), (a + BAR, 0.0, "step"), (b - BAR, 0.0, "linear"), (b, 1.0, "step")]
            settle, still = OVERLAY_SETTLE[layer], OVERLAY_STILL[layer]
            dist += [(a, settle, "linear"), (a + BAR, still, "step"), (b - BAR, still, "linear"), (b, settle, "step")]
        n = str(layer)
        out.update({"overlay:idx" + n: idx, "overlay:depth" + n: [(0, 0.0, "step")],
                    "overlay:scale" + n: later_wins(scale), "overlay:dist" + n: later_wins(dist),
                    "overlay:trans" + n: later_wins(trans)})
    return out


def later_wins(keys):
    """Keys in row order, one per row: where one show ends on the row the next starts, the start stays."""
    rows = {}
    for row, value, interp in keys:
        rows[row] = (row, value, interp)
    return [rows[r] for r in sorted(rows)]


def escaped(name):
    keep = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._")
    return "".join(c if c in keep else "-%02X" % ord(c) for c in name)


def track_source(name, keys):
    lines = ["# %s: row value interpolation (made by tools/timeline/make_timeline.py)\n" % name]
    lines += ["%d %g %s\n" % (row, value, interp) for row, value, interp in keys]
    return "".join(lines)


def check(assets):
    """1 when a written text file differs from what this script writes, else 0."""
    wanted = {"demo.segments": segments_text()}
    for name, keys in tracks().items():
        wanted["sync_" + escaped(name) + ".track.txt"] = track_source(name, keys)
    stale = 0
    for file, text in wanted.items():
        path = os.path.join(assets, file)
        try:
            with open(path, encoding="utf-8", newline="") as f:
                same = f.read() == text
        except OSError:
            same = False
        if not same:
            print("make_timeline: %s differs from what tools/timeline/make_timeline.py writes" % path)
            stale = 1
    return stale


def main():
    if len(sys.argv) not in (2, 3) or sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    assets = sys.argv[2] if len(sys.argv) == 3 else os.path.join(os.path.dirname(__file__), "..", "..", "assets")
    if sys.argv[1] == "--check":
        return check(assets)
    tracktool = sys.argv[1]
    with open(os.path.join(assets, "demo.segments"), "w", newline="\n") as out:
        out.write(segments_text())
    for name, keys in tracks().items():
        base = os.path.join(assets, "sync_" + escaped(name) + ".track")
        with open(base + ".txt", "w", newline="\n") as out:
            out.write(track_source(name, keys))
        subprocess.run([tracktool, "build", base + ".txt", base], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
