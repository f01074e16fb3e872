"""The Effect layer's 35 camera paths ("recorder_motions/<name>"), written through build/campath.

Every path has nine control points, one per bar, and four keys per stretch: 33 keys, one per beat over eight
bars at 130 BPM (14.77 s). A track that runs "fx_cam_time" from 0 to 32 over eight bars plays a path at the
speed it was made for; over sixteen bars it plays at half speed. Coordinates are those of the scene that the
path's segment shows (docs/content.md)."""
import math
import os
import subprocess

STEPS = 4
KEYS = 8 * STEPS + 1


def _orbit(centre, radius, y0, y1, a0, a1, target, roll=0.0, r1=None):
    pts = []
    for k in range(9):
        t = k / 8.0
        a = math.radians(a0 + (a1 - a0) * t)
        r = radius + ((r1 if r1 is not None else radius) - radius) * t
        eye = (centre[0] + r * math.sin(a), y0 + (y1 - y0) * t, centre[2] + r * math.cos(a))
        pts.append((eye, target, roll * t))
    return pts


def _line(eye0, eye1, tgt0, tgt1, roll0=0.0, roll1=0.0, ease=True):
    pts = []
    for k in range(9):
        t = k / 8.0
        if ease:
            t = t * t * (3 - 2 * t) * 0.5 + t * 0.5
        eye = tuple(a + (b - a) * t for a, b in zip(eye0, eye1))
        tgt = tuple(a + (b - a) * t for a, b in zip(tgt0, tgt1))
        pts.append((eye, tgt, roll0 + (roll1 - roll0) * t))
    return pts


def _helix(z0, z1, radius, turns, look_ahead, roll_turns=0.0):
    pts = []
    for k in range(9):
        t = k / 8.0
        a = 2 * math.pi * turns * t
        z = z0 + (z1 - z0) * t
        eye = (radius * math.sin(a), radius * math.cos(a), z)
        tgt = (0.0, 0.0, z + look_ahead)
        pts.append((eye, tgt, 360.0 * roll_turns * t))
    return pts


# Room: origin at the crystals, floor y = -1, rings from r = 1.22 to 1.73, pillars at r = 4.95, lamp at y = 2.45.
# room5 stays inside the rings (r 1.05 to 1.1), outside the crystals (0.85).
ROOM = {
    "room1": _line((0.6, 1.5, -5.6), (0.2, 0.35, -2.6), (0, 0.4, 0), (0, 0.1, 0)),
    "room2": _orbit((0, 0, 0), 3.3, 0.15, 0.9, 200.0, 20.0, (0, 0.2, 0)),
    "room3": _orbit((0, 0, 0), 2.35, -0.7, -0.55, -60.0, 80.0, (0, 1.0, 0), roll=-8.0),
    "room4": _orbit((0, 0, 0), 1.2, 5.2, 1.4, 30.0, 170.0, (0, -0.6, 0), r1=3.0),
    "room5": _orbit((0, 0, 0), 1.1, 0.3, -0.2, 90.0, 330.0, (0, 0.0, 0), roll=20.0, r1=1.05),
}

# Portal: the gate stands at z = 0 facing -z and +z, centre (0, 7, 0), radius 5; the ground is flat (y = 0)
# within 20 of the gate and rises in shelves to about 30 at 70: paths stay low only near the gate.
PORTAL = {
    "portal1": _line((-10.0, 34.0, -70.0), (0.0, 5.5, -19.0), (0, 4.0, 0), (0, 6.8, 0)),
    "portal2": _orbit((0, 0, 0), 24.0, 5.0, 9.0, 215.0, 145.0, (0, 6.5, 0)),
    "portal3": _line((0.5, 6.2, -34.0), (0.0, 6.8, 22.0), (0, 6.8, 10.0), (0, 7.0, 60.0)),
    "portal4": _line((-16.0, 1.6, -14.0), (16.0, 1.8, -13.0), (-2, 8.0, 0), (2, 8.0, 0), roll0=-4.0, roll1=4.0),
    "portal5": _orbit((0, 0, 0), 40.0, 30.0, 16.0, 30.0, 150.0, (0, 4.0, 0), r1=30.0),
}

# Landscape: the terrain sheet lies near y = 0 from z = -1 to 86 (its noise lifts it a few units), the mirror sphere
# at (0, 2.5, 25), two rows of boxes at x = +-8 from z = 72: eyes stay 4 or more above the sheet.
LANDSCAPE = {
    "landscape1": _line((0.0, 6.0, -14.0), (0.0, 4.2, 14.0), (0, 2.5, 25), (0, 2.5, 25)),
    "landscape2": _orbit((0, 0, 25), 9.0, 4.2, 6.0, 200.0, 340.0, (0, 2.5, 25)),
    "landscape3": _line((22.0, 20.0, 0.0), (-18.0, 14.0, 12.0), (0, 0, 28), (0, 1, 25)),
    "landscape4": _line((3.5, 4.0, 45.0), (3.0, 4.0, 120.0), (0, 4.0, 80.0), (0, 4.0, 160.0), roll0=0.0, roll1=-6.0),
    "landscape5": _line((0.0, 4.0, 19.0), (0.0, 14.0, -8.0), (0, 2.5, 25), (0, 2.0, 25)),
}

# Credits: each name stands at (-1.5, 0, 0), reading along +z towards a viewer at +x; about 5 units wide.
CREDITS = {
    "credits1": _line((3.6, 0.3, -2.6), (3.1, 0.0, 2.6), (-1.5, 0, -0.8), (-1.5, 0, 0.8)),
    "credits2": _line((6.5, 0.5, 0.0), (2.4, 0.0, 0.0), (-1.5, 0.1, 0), (-1.5, 0, 0)),
    "credits3": _line((2.2, 1.6, -5.2), (3.2, -0.4, -1.2), (-1.5, 0, 0.5), (-1.5, 0, 0)),
    "credits4": _line((3.8, -1.4, 0.8), (3.6, 1.3, -0.8), (-1.5, 0, 0), (-1.5, 0, 0)),
    "credits5": _orbit((-1.5, 0, 0), 4.8, 0.6, 0.4, 35.0, 145.0, (-1.5, 0, 0)),
}

# Tunnel: the tube runs along z from -10 to 10 with radius 1 (at its effect's objectscale 1); its rings travel
# within 4.8 of the middle: we fly inside, within 0.2 of the axis, through the rings (tunnel2, the one the
# timeline plays, ends short of the last ring so that rings stay ahead to the end of its shot).
TUNNEL = {
    "tunnel1": _line((0.0, 0.05, -8.5), (0.0, -0.05, 8.0), (0, 0, -4.0), (0, 0, 12.0), roll0=0.0, roll1=30.0,
                     ease=False),
    "tunnel2": _helix(-7.5, 3.0, 0.2, 1.5, 3.0, roll_turns=0.25),
    "tunnel3": _line((0.0, 0.1, 8.5), (0.0, 0.0, -8.0), (0, 0, 4.0), (0, 0, -12.0), roll0=0.0, roll1=-40.0,
                     ease=False),
    "tunnel4": _line((0.2, 0.1, -7.0), (-0.15, 0.2, 7.0), (-0.4, -0.2, -3.0), (0.3, -0.3, 11.0)),
    "tunnel5": _helix(-3.0, 3.0, 0.1, 0.5, 4.0, roll_turns=1.0),
}

# Greets: the half pipe runs along z (from -30 to 30, radius 8, floor y = -3.5); the sphere at the origin.
DISTORT = {
    "distort1": _line((0.0, 1.2, -12.0), (0.0, 0.3, -1.6), (0, 0, 0), (0, 0, 0)),
    "distort2": _orbit((0, 0, 0), 1.6, 0.4, 0.8, 180.0, 20.0, (0, 0, 0)),
    "distort3": _line((5.5, 6.5, -9.0), (-5.0, 5.0, 8.0), (0, -1.0, 0), (0, -0.5, 0)),
    "distort4": _line((1.5, -3.0, -20.0), (-1.0, -2.6, 6.0), (0, -0.5, 0), (0, 1.0, 20.0), roll0=-6.0, roll1=6.0),
    "distort5": _orbit((0, 0, 0), 0.9, 0.2, -0.1, 0.0, 200.0, (0, 0, 0), roll=25.0, r1=0.7),
}

# Hand: upright, palm at (0, -1.86, -2.72) facing -z, the orb in front of it at (0, -1.7, -3.1); the pool at y = -3; slabs in an arc 7 behind it.
HAND = {
    "hand1": _line((0.3, -1.1, -7.5), (0.0, -1.6, -4.2), (0, -1.85, -3.1), (0, -1.85, -3.1)),
    "hand2": _orbit((0, 0, -3.1), 1.7, -1.45, -1.2, 220.0, 120.0, (0, -1.9, -3.1)),
    "hand3": _line((-3.2, -2.82, -5.6), (3.0, -2.72, -4.6), (0, -2.0, -3.1), (0, -2.0, -3.1), roll0=5.0, roll1=-5.0),
    "hand4": _line((0.25, 0.6, -3.45), (0.55, -0.95, -3.6), (0, -1.85, -2.9), (0, -1.8, -3.0), roll0=0.0, roll1=30.0),
    "hand5": _line((0.0, -1.65, -3.75), (0.0, 1.4, -11.0), (0, -1.8, -3.1), (0, -1.5, -2.0)),
}

ALL = [ROOM, PORTAL, LANDSCAPE, CREDITS, TUNNEL, DISTORT, HAND]


def names():
    return [name for group in ALL for name in group]


def source(name, points):
    out = ["# recorder_motions/%s: %d keys, one per beat over eight bars" % (name, KEYS),
           "# written by tools/content/paths.py: edit that, not this", "steps %d" % STEPS]
    for eye, tgt, roll in points:
        out.append("point %s %s" % (" ".join("%.4f" % v for v in eye + tgt), "%.3f" % roll))
    return "\n".join(out) + "\n"


def write_all(ctx):
    folder = os.path.join(ctx["assets"], "recorder_motions")
    os.makedirs(folder, exist_ok=True)
    for group in ALL:
        for name, points in group.items():
            src = os.path.join(ctx["src"], "path_%s.txt" % name)
            with open(src, "w", newline="\n") as f:
                f.write(source(name, points))
            subprocess.check_call([ctx["campath"], src, os.path.join(folder, name)])
    ctx["report"].append("recorder_motions/: %d paths of %d keys" % (len(names()), KEYS))
