#!/usr/bin/env python3
"""make_timeline.py - writes the demo's timeline and its sync tracks, keyed to the music's sections.

usage: tools/timeline/make_timeline.py TRACKTOOL [ASSETS] | --check [ASSETS]
  TRACKTOOL  the built track tool (build/tracktool)
  ASSETS     the asset directory to write into (default: assets/ beside tools/)
  --check    writes nothing: exits 1 when ASSETS/demo.segments or a track source differs from what it would write

Writes ASSETS/demo.segments in the full VERSION:2 form the program itself saves (so a run leaves it byte
for byte as it is), ASSETS/sync_*.track.txt (the readable sources) and, through the track tool,
ASSETS/sync_*.track: the post context's four tracks and the demo's 21. The tracks sit in the asset directory itself, where the sync device looks first. The music runs at 130 BPM with 8 rows a beat: one bar is 32 rows, and its
sections start every 16 bars (see tools/music_sections.txt). The layer names and the default layer list come
from the program's own table in post/fx_segments.h.
"""
import os
import re
import subprocess
import sys

BAR = 32  # rows
# The segments: (name, first bar, linear RGB of the colour grade, post layers, camera shots). A segment's index
# is its "fx_idx" value and picks its scene renderer (0 and 6 the room, 1 the portal, 2 the landscape,
# 3 the credits, 4 the tunnel, 5 the greets, 7 the hand); each plays camera paths in eight-bar shots, given as
# (first bar, path index). A path's 33 keys run one a beat: "fx_cam_time" goes 0 to 32 over each shot.
# The room, portal and hand segments keep the grade as their one drawing layer: until their scenes draw
# into colour target A every frame, a second drawing layer would write A and grade it again frame after frame.
SECTIONS = [
    ("room", 0, (0.02, 0.03, 0.10), ("Tonemap",), [(0, 0), (8, 2)]),
    ("portal", 16, (0.05, 0.12, 0.22), ("Tonemap",), [(16, 5), (24, 7)]),
    ("landscape", 32, (0.30, 0.10, 0.05), ("Glow", "Tonemap"), [(32, 10), (40, 11)]),
    ("credits", 48, (0.03, 0.08, 0.06), ("Glow", "Tonemap", "RenderSetup", "DOF"), [(48, 15), (56, 16)]),
    ("tunnel", 64, (0.40, 0.22, 0.06), ("EdgeDetect", "Aberration", "Glow", "Tonemap", "RenderSetup"), [(64, 21)]),
    ("greets", 72, (0.06, 0.03, 0.08), ("EdgeDetect", "Glow", "Tonemap"), [(72, 25)]),
    ("room again", 88, (0.08, 0.04, 0.02), ("Tonemap",), [(88, 4)]),
    ("hand", 80, (0.02, 0.06, 0.08), ("Tonemap",), [(80, 30)]),
]
# The ambient-occlusion and reflection switches (HBAO, SSR) of the segments that run a RenderSetup layer (off in
# the others): the credits' ribbons take occlusion, the tunnel's rings occlusion and their neighbours' reflections.
RENDER_SETUP = {"credits": (1, 0), "tunnel": (1, 1)}
END_BAR = 96
SHOT_BARS = 8
PATH_KEYS = 33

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
    index, (_, _, rgb, layers, _) = section
    if name == "Aberration":
        return f([0.4 + 0.3 * (index % 3), 0.5])
    if name == "Glow":
        return f([0.8, 0.8, 0.8, 0.8, 0.6, 0.4, 0.3, 0.2]) + " 4 4"
    if name == "Tonemap":
        # From black the grade gives its lift: the wheel's colour around its mean, plus the mean itself. Over
        # a scene the lift tints the shadows at half that strength, and exposure opens the image a little.
        mean = sum(rgb) / 3.0
        if len(layers) == 1:
            return f(list(rgb) + [mean] + [0] * 4 + [0] * 4 + [0] * 4 + [0, 1])
        return f([0.5 * c for c in rgb] + [0.5 * mean] + [0] * 4 + [0] * 4 + [0] * 4 + [0.35, 1])
    if name == "RenderSetup":
        hbao, ssr = RENDER_SETUP.get(section[1][0], (0, 0))
        return f([1.0, 0.1, 8.0]) + " %d %d" % (hbao, ssr)
    if name == "DOF":
        return "%f %f, %f %f" % (0.9, 4.0, 1.0, 200.0)
    return None


# Layers every used segment runs: cleared deferred targets, the scene through the Effect layer, the image
# layers (they draw in place into the current target, over the scene).
USED_LAYERS = ("Clear", "Effect", "Front image1", "Front image2")
for _name in USED_LAYERS + ("EdgeDetect", "Tonemap", "Aberration", "Glow", "RenderSetup", "DOF"):
    if _name not in LAYER_NAMES:
        raise SystemExit("make_timeline: the program has no layer named %s" % _name)


def enabled(name, section):
    return 1 if section is None or name in USED_LAYERS or name in section[1][3] else 0


# The image layers go last in a used segment: they draw in place into the current target, and only a layer
# drawn through the composite pass with the post framebuffer (edge detect, aberration, tone mapping, depth of
# field) leaves a target current; last, they sit over the graded, focused frame and keep their own colours.
IMAGE_LAYERS = ("Front image1", "Front image2")


def segment_layers():
    return [n for n in DEFAULT_LAYERS if n not in IMAGE_LAYERS] + list(IMAGE_LAYERS)


def segments_text():
    lines = ["VERSION:2"]
    for s in range(32):
        section = (s, SECTIONS[s]) if s < len(SECTIONS) else None
        lines += ["SEGMENT:%d" % s, "NAME:%s" % (section[1][0] if section else "Segment %d" % s)]
        for slot, name in enumerate(segment_layers() if section else DEFAULT_LAYERS):
            if section and slot == 0:
                name = "Clear"  # every used segment starts from cleared targets
            lines += ["LAYER:%d" % slot, "ENABLED:%d" % enabled(name, section), "NAME:%s" % name]
            p = params(name, section)
            if p is not None:
                lines.append("PARAMS:%s" % p)
            lines.append("LAYER_END")
        lines.append("SEGMENT_END")
    return "\n".join(lines) + "\n"


def at(bar):
    return bar * BAR


def segment_bar(name):
    return next(bar for n, bar, _, _, _ in SECTIONS if n == name)


def tracks():
    """Track sources: name -> list of (row, value, interpolation)."""
    end = at(END_BAR)
    order = sorted(range(len(SECTIONS)), key=lambda i: SECTIONS[i][1])
    idx = [(at(SECTIONS[i][1]), float(i), "step") for i in order]
    gtime = [(0, 0.0, "linear"), (end, end / ROWS_PER_SECOND, "step")]
    # Camera: each shot picks its path and plays it from its first key to its last over eight bars.
    shots = sorted(shot for section in SECTIONS for shot in section[4])
    cam_idx = [(at(bar), float(path), "step") for bar, path in shots]
    cam_time = []
    for bar, _ in shots:
        rows = at(SHOT_BARS)
        cam_time += [(at(bar), 0.0, "linear"), (at(bar) + rows - 1, (PATH_KEYS - 1) * (rows - 1) / rows, "step")]
    strength, factor = [], []
    for i in order:
        name, bar, _, layers, _ = SECTIONS[i]
        strength.append((at(bar), 0.8 if "EdgeDetect" in layers else 0.0, "step"))
        factor.append((at(bar), 1.0 + 0.5 * (i % 4), "linear"))
    factor.append((end, 1.0, "step"))
    credits, tunnel, greets = segment_bar("credits"), segment_bar("tunnel"), segment_bar("greets")
    room, room_again, hand = segment_bar("room"), segment_bar("room again"), segment_bar("hand")
    # Credits: "tweak_tween" names the credit shown (exact integers, four bars each) and "tweak_tween2" plays
    # its ribbons in; in the tunnel and the greets it moves the satellites.
    tween = [(at(credits + 4 * k), float(k), "step") for k in range(4)]
    tween += [(at(tunnel), 0.0, "linear"), (at(greets) - 1, 1.0, "step"), (at(greets), 0.5, "step"),
              (at(greets + 8), 0.0, "step")]
    tween2 = []
    for k in range(4):
        tween2 += [(at(credits + 4 * k), 0.0, "linear"), (at(credits + 4 * k + 3), 1.0, "step")]
    tween2 += [(at(tunnel), 1.0, "step"), (at(greets + 8), 0.0, "step")]
    tween3 = [(0, 0.0, "step"), (at(tunnel), 1.0, "linear"), (at(tunnel + 8), 0.0, "step")]
    # Light: a slow sway of the room's sun, a low sun over the greets; "tweak_pos" rocks the greets sphere.
    light = [(at(room), -0.2, "smoothstep"), (at(room + 16), 0.2, "step"), (at(tunnel), 0.5, "step"),
             (at(greets), 0.25, "step"), (at(hand), 0.0, "smoothstep"), (at(room_again), -0.1, "smoothstep"),
             (end, 0.1, "step")]
    pos = [(at(greets), 0.0, "smoothstep"), (at(greets + 4), 0.5, "smoothstep"), (at(greets + 8), 0.0, "step")]
    # Brightness of the room: rings fade in over the first four bars, the lamp glows; the outro fades out.
    bri = [(0, 0.0, "linear"), (at(4), 1.0, "step"), (at(room_again), 1.0, "linear"), (end, 0.0, "step")]
    bri2 = [(0, 1.0, "step")]
    bri3 = [(0, 0.2, "linear"), (at(8), 1.0, "step"), (at(room_again), 1.0, "linear"), (end, 0.2, "step")]
    # The portal's field-of-view factor: 0 would be an orthographic view.
    zoom = [(0, 1.0, "step")]
    out = {"fx:idx": idx, "fx:gtime": gtime, "edgedetect:strength": strength, "edgedetect:factor": factor,
           "fx:cam_idx": cam_idx, "fx:cam_time": cam_time, "tweak:bri": bri, "tweak:bri2": bri2, "tweak:bri3": bri3,
           "tweak:light": light, "tweak:pos": pos, "tweak:zoom": zoom, "tweak:tween": tween,
           "tweak:tween2": tween2, "tweak:tween3": tween3}
    out.update(overlay_tracks())
    return out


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
