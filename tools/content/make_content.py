#!/usr/bin/env python3
"""Writes the demo's 3D content under assets/: the three LightWave scenes with their objects, the meshes that
the demo set-up loads by name, and the camera paths of the Effect layer. Every file comes out the same, byte for
byte, on every run (`make content`).

Usage: make_content.py BUILD_DIR ASSETS_DIR
BUILD_DIR holds lwotool, lobjtool and campath (the writers) and receives their text sources under content/.
What the demo code addresses in each file (entity and surface indices) is listed in docs/content.md."""
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lws"))

import meshkit as mk  # noqa: E402
import paths as campaths  # noqa: E402
from lws_writer import LwsScene, Motion  # noqa: E402

from meshkit import Mesh, add, sub, mul, norm, cross, dot, length  # noqa: E402


# ---- writing ------------------------------------------------------------------------------------------------

def write_lwo(ctx, mesh, rel, comment):
    src = os.path.join(ctx["src"], rel.replace("/", "_") + ".txt")
    with open(src, "w", newline="\n") as f:
        f.write(mesh.lwo_source(comment))
    out = os.path.join(ctx["assets"], rel)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    subprocess.check_call([ctx["lwotool"], src, out])
    ctx["report"].append("%-42s %6d vertices %6d triangles %d surfaces" %
                         (rel, mesh.used_vertex_count(), mesh.triangle_count(), len(mesh.surfaces)))


def write_lobj(ctx, mesh, rel, comment):
    src = os.path.join(ctx["src"], rel.replace("/", "_") + ".txt")
    with open(src, "w", newline="\n") as f:
        f.write(mesh.lobj_source(comment))
    out = os.path.join(ctx["assets"], rel)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    subprocess.check_call([ctx["lobjtool"], src, out])
    ctx["report"].append("%-42s %6d vertices %6d triangles %d surfaces" %
                         (rel, len(mesh.points), mesh.triangle_count(), len(mesh.surfaces)))


def write_lws(ctx, scene, rel):
    out = os.path.join(ctx["assets"], rel)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    scene.write(out)
    ctx["report"].append("%-42s %6d objects %d cameras %d lights" %
                         (rel, len(scene.objects), len(scene.cameras), len(scene.lights)))


def look_rotation(eye, target):
    """Heading and pitch (degrees) that turn a camera looking along +z towards target."""
    d = sub(target, eye)
    heading = math.degrees(math.atan2(d[0], d[2]))
    pitch = -math.degrees(math.atan2(d[1], math.hypot(d[0], d[2])))
    return (heading, pitch, 0.0)


# ---- the room: a stone arena with an armillary of rings over the crystals ------------------------------------
# World units: floor at y = -1, the crystals orbit within 0.85 of the origin, terraces rise from r = 2.7 to 7.

ROOM_FLOOR = -1.0


def room_arena():
    m = Mesh()
    # Terraces: treads rising outwards, each riser rough stone; the outer wall and its lip close the bowl.
    profile = [(2.7, ROOM_FLOOR)]
    r, y = 2.7, ROOM_FLOOR
    for step in range(6):
        r += 0.06
        y += 0.28
        profile.append((r, y))           # riser
        r += 0.55
        profile.append((r, y))           # tread
    profile += [(r + 0.05, y + 1.6), (r + 0.6, y + 1.7), (r + 0.7, y - 0.2)]

    def jitter(k, j, a, rr, yy):
        n = mk.fbm2(math.cos(a) * 3.0 + j * 0.37, math.sin(a) * 3.0 + j * 0.71, 3, seed=11)
        return (0.05 * n, 0.035 * mk.fbm2(a * 6.0, j * 1.3, 2, seed=12))
    tread = m.surface("arena_tread", (0.58, 0.54, 0.5))
    riser = m.surface("arena_riser", (0.36, 0.33, 0.34))
    first = len(m.polys)
    mk.lathe(m, profile, 96, side=1.0, jitter=jitter)
    # Risers (odd profile stretches) and the outer wall go to the second surface.
    per_ring = len(profile) - 1
    for n in range(first, len(m.polys)):
        j = (n - first) % per_ring
        if j % 2 == 0 or j >= 12:
            m.polys[n] = (riser, m.polys[n][1])
        else:
            m.polys[n] = (tread, m.polys[n][1])
    return m


def room_pillars():
    m = Mesh()
    m.surface("pillar_stone", (0.62, 0.6, 0.56))
    count, radius = 10, 4.95
    for k in range(count):
        a = 2 * math.pi * (k + 0.5) / count
        cx, cz = radius * math.sin(a), radius * math.cos(a)
        h = 3.7 + 0.5 * mk.hash01(k, 3)
        base_y = ROOM_FLOOR + 0.28 * 4
        mk.prism(m, (cx, cz), 0.26, base_y, base_y + h, 8, rotation=22.5, top_scale=0.86)
        mk.prism(m, (cx, cz), 0.36, base_y - 0.02, base_y + 0.22, 8, rotation=22.5)
    m.surface("pillar_lintel", (0.72, 0.5, 0.3))
    top = ROOM_FLOOR + 0.28 * 4 + 3.7
    mk.ring_band(m, radius, 0.55, 0.3, 80, lambda p: add(p, (0, top + 0.15, 0)))
    mk.ring_band(m, radius, 0.3, 0.12, 80, lambda p: add(p, (0, top + 0.5, 0)))
    return m


def room_armillary():
    """Entity 2: three rings (surfaces 0-2, lit in turn by the room's brightness tracks) and a grey hub
    (surface 3) that carries them."""
    m = Mesh()
    tilts = [(18.0, 0.0, 0.0), (62.0, 0.0, 40.0), (90.0, 0.0, -50.0)]
    colours = [(0.95, 0.7, 0.35), (0.9, 0.6, 0.3), (0.85, 0.5, 0.25)]
    for n, (radius, tilt, col) in enumerate(zip((1.25, 1.48, 1.7), tilts, colours)):
        m.surface("ring%d" % n, col)

        def place(p, tilt=tilt):
            return mk.rot_y(mk.rot_x(p, tilt[0]), tilt[2])
        mk.ring_band(m, radius, 0.05, 0.1, 120, place)
        # Beads on the ring.
        for b in range(12):
            a = 2 * math.pi * b / 12
            centre = place((radius * math.sin(a), 0.0, radius * math.cos(a)))
            mk.ellipsoid(m, centre, (0.045, 0.045, 0.045), nu=8, nv=5)
    m.surface("hub", (0.5, 0.5, 0.52))
    # Pedestal on the floor and a stem up to the outer ring's lowest point.
    mk.lathe(m, [(0.0, ROOM_FLOOR + 0.02), (0.9, ROOM_FLOOR + 0.02), (0.9, ROOM_FLOOR + 0.12), (0.55, ROOM_FLOOR + 0.2),
              (0.35, ROOM_FLOOR + 0.32), (0.0, ROOM_FLOOR + 0.32)], 48, side=-1.0)
    for k in range(3):
        a = 2 * math.pi * k / 3 + 0.4
        foot = (0.5 * math.sin(a), ROOM_FLOOR + 0.25, 0.5 * math.cos(a))
        head = (1.55 * math.sin(a), -0.72, 1.55 * math.cos(a))
        mk.sweep_tube(m, [foot, mul(add(foot, head), 0.5), head], [0.035, 0.03, 0.025], sides=6)
    return m


def room_ground():
    """Entity 3, drawn squashed to 0.3 in y: the floor disc (surface 0) and its raised rings (surface 1)."""
    m = Mesh()
    sy = 1.0 / 0.3
    m.surface("ground", (0.4, 0.38, 0.36))
    prof = [(0.0, ROOM_FLOOR)]
    for k in range(1, 13):
        r = 2.9 * k / 12
        prof.append((r, ROOM_FLOOR + 0.01 * math.sin(r * 5.0)))
    mk.lathe(m, [(r, y * sy) for r, y in prof], 96, side=1.0)
    m.surface("ground_rings", (0.8, 0.8, 0.8))
    for k, r in enumerate((0.55, 0.95, 1.35, 1.75, 2.15, 2.55)):
        w = 0.05 if k % 2 else 0.08
        h = 0.035 + 0.01 * (k % 3)
        ridge = [(r - w, ROOM_FLOOR), (r - w * 0.7, ROOM_FLOOR + h), (r + w * 0.7, ROOM_FLOOR + h), (r + w, ROOM_FLOOR)]
        mk.lathe(m, [(rr, yy * sy) for rr, yy in ridge], 96, side=1.0)
    return m


def room_crown():
    """Entity 4: a ring of crystals hanging over the arena."""
    m = Mesh()
    m.surface("crown_crystal", (0.55, 0.75, 0.9))
    for k in range(28):
        a = 360.0 * k / 28
        r = 3.3 + 0.25 * math.sin(math.radians(a) * 3)
        length_ = 0.7 + 0.9 * mk.hash01(k, 7)
        base = mk.rot_y((0.0, 3.55, r), a)
        mk.crystal(m, base, length_, 0.09 + 0.05 * mk.hash01(k, 9), 6, tilt=(180.0 + 12.0 * (mk.hash01(k, 5) - 0.5), 0.0),
                heading=a + 40.0 * mk.hash01(k, 4))
    m.surface("crown_band", (0.45, 0.38, 0.32))
    mk.ring_band(m, 3.3, 0.16, 0.08, 96, lambda p: add(p, (0, 3.56, 0)))
    return m


def room_lamp():
    """Entity 5: a spinning mirror dish over the rings (surface 0, reflective) with glowing slots (surface 1)."""
    m = Mesh()
    m.surface("lamp_mirror", (0.7, 0.7, 0.72))
    y0 = 2.45
    mk.lathe(m, [(0.0, y0 + 0.22), (0.35, y0 + 0.2), (0.75, y0 + 0.1), (1.05, y0 - 0.05), (1.1, y0 - 0.1),
              (0.9, y0 - 0.08), (0.4, y0 - 0.02), (0.0, y0 - 0.05)], 64, side=-1.0)
    m.surface("lamp_glow", (1.0, 0.95, 0.85))
    for k in range(12):
        a = 360.0 * k / 12
        first = len(m.points)
        mk.box(m, (-0.035, -0.03, 0.42), (0.035, 0.0, 0.9))
        m.transform(lambda p, a=a: add(mk.rot_y(p, a), (0, y0 - 0.06, 0)), first)
    mk.ellipsoid(m, (0.0, y0 - 0.1, 0.0), (0.16, 0.08, 0.16), nu=12, nv=6)
    return m


def build_room(ctx):
    folder = "zq2018/kregi/"
    parts = [
        ("kregi_arena.lwo", room_arena(), "entity 0: the terraced arena"),
        ("kregi_pillars.lwo", room_pillars(), "entity 1: the pillar ring and its lintel"),
        ("kregi_armillary.lwo", room_armillary(), "entity 2: rings 0-2 and the hub (surface 3)"),
        ("kregi_ground.lwo", room_ground(), "entity 3: floor (surface 0) and rings (surface 1), drawn at y x 0.3"),
        ("kregi_crown.lwo", room_crown(), "entity 4: hanging crystals"),
        ("kregi_lamp.lwo", room_lamp(), "entity 5: mirror dish (surface 0) and glow (surface 1)"),
    ]
    scene = LwsScene(last_frame=300)
    for name, mesh, comment in parts:
        write_lwo(ctx, mesh, folder + name, comment)
        scene.add_object(folder + name)
    eye = (0.0, 0.6, -4.6)
    scene.add_camera("Camera", Motion.pose(position=eye, rotation=look_rotation(eye, (0, 0.1, 0))))
    write_lws(ctx, scene, folder + "01_kregi_scena1.lws")


# ---- the hand: a stone hand rising from a pool, holding the orb ----------------------------------------------
# The orb sits at (0, -1.7, -3.1); the pool's surface is y = -3; the spot shines from z = -20.

HAND_POOL = -3.0


def hand_pool():
    m = Mesh()
    m.surface("pool_mirror", (0.5, 0.5, 0.5))
    prof = [(0.0, HAND_POOL)]
    for k in range(1, 25):
        r = 5.0 * k / 24
        prof.append((r, HAND_POOL + 0.015 * math.sin(r * 9.0) * math.exp(-r * 0.25)))
    mk.lathe(m, prof, 96, side=1.0)
    m.surface("pool_rim", (0.42, 0.4, 0.38))

    def jitter(k, j, a, r, y):
        return (0.04 * mk.fbm2(a * 5, j, 2, seed=31), 0.03 * mk.fbm2(a * 7, j, 2, seed=32))
    mk.lathe(m, [(5.0, HAND_POOL - 0.05), (5.05, HAND_POOL + 0.18), (5.5, HAND_POOL + 0.22), (5.9, HAND_POOL + 0.05),
              (7.5, HAND_POOL - 0.02), (14.0, HAND_POOL - 0.3)], 96, side=1.0, jitter=jitter)
    m.transform(lambda p: add(p, (0.0, 0.0, -3.1)))  # centred under the hand
    return m


def _finger(base, direction, lengths, radius, curl, spread_axis=(1.0, 0.0, 0.0), samples=5):
    """Points and radii along a finger: straight stretches of the given lengths, each turned by curl degrees
    about spread_axis at its joint."""
    pts, radii, joints = [base], [radius], []
    d = norm(direction)
    p = base
    for n, L in enumerate(lengths):
        for s in range(1, samples + 1):
            p = add(p, mul(d, L / samples))
            pts.append(p)
            radii.append(radius * (1.0 - 0.09 * (n + s / samples)))
        joints.append((p, d, radii[-1]))
        d = norm(_rotate_about(d, spread_axis, curl))
    radii[-1] *= 0.7
    return pts, radii, joints


def _rotate_about(v, axis, deg):
    a = math.radians(deg)
    axis = norm(axis)
    c, s = math.cos(a), math.sin(a)
    return add(add(mul(v, c), mul(cross(axis, v), s)), mul(axis, dot(axis, v) * (1 - c)))


def hand_hand():
    """Entity 1: the hand (surface 0) and its glowing bands (surface 1). It rises upright from the pool with
    its palm towards -z; the fingers point up and curl forwards over the orb in front of the palm."""
    m = Mesh()
    m.surface("hand_stone", (0.6, 0.57, 0.55))
    palm = (0.0, -1.86, -2.72)
    mk.ellipsoid(m, palm, (0.26, 0.3, 0.1), nu=16, nv=8, exponent=0.7)
    mk.ellipsoid(m, add(palm, (0.16, -0.1, -0.04)), (0.12, 0.16, 0.09), nu=12, nv=6)  # the ball of the thumb
    # Forearm from under the pool up to the wrist.
    arm = [(0.0, HAND_POOL - 0.2, -2.55), (0.0, -2.6, -2.62), (0.0, -2.3, -2.68), (0.0, -2.1, -2.71)]
    mk.sweep_tube(m, arm, [0.21, 0.18, 0.155, 0.15], sides=14, squash=0.72, caps=True)
    bands = []
    fingers = [(-0.185, 0.8, 9.0), (-0.063, 1.0, 3.0), (0.063, 0.95, -3.0), (0.18, 0.78, -9.0)]
    for x, scale, fan in fingers:
        base = (x, palm[1] + 0.24, palm[2])
        direction = mk.rot_z((0.0, 1.0, -0.12), fan)
        lengths = [0.24 * scale, 0.16 * scale, 0.12 * scale]
        pts, radii, joints = _finger(base, direction, lengths, 0.062 * (0.85 + 0.15 * scale), 26.0,
                                     spread_axis=(-1.0, 0.0, 0.0))
        mk.sweep_tube(m, [add(base, (0, -0.1, 0))] + pts, [radii[0]] + radii, sides=10)
        bands += joints[:1]
    # The thumb: from the side of the palm, out and up, then forwards.
    base = (0.22, palm[1] - 0.08, palm[2] - 0.03)
    pts, radii, joints = _finger(base, (0.7, 0.75, -0.35), [0.15, 0.12, 0.1], 0.066, 32.0,
                                 spread_axis=(0.2, -0.3, -1.0))
    mk.sweep_tube(m, [add(base, (-0.08, -0.04, 0))] + pts, [radii[0]] + radii, sides=10)
    bands += joints[:1]
    m.surface("hand_glow", (1.0, 0.9, 0.7))
    for p, d, r in bands:
        mk.sweep_tube(m, [sub(p, mul(d, 0.012)), add(p, mul(d, 0.012))], [r * 1.22, r * 1.22], sides=12)
    # Bracelets round the wrist.
    d = norm(sub(arm[3], arm[1]))
    for s, r in ((0.0, 0.18), (0.1, 0.195)):
        p = sub(arm[2], mul(d, s))
        mk.sweep_tube(m, [sub(p, mul(d, 0.02)), add(p, mul(d, 0.02))], [r, r], sides=16, squash=0.74)
    return m


def hand_stones():
    """Entity 2: standing slabs in an arc behind the hand, facing the light."""
    m = Mesh()
    m.surface("slab_stone", (0.38, 0.36, 0.4))
    for k in range(9):
        a = -60.0 + 120.0 * k / 8
        h = 2.2 + 1.8 * mk.hash01(k, 41) + (1.2 if k == 4 else 0.0)
        w = 0.55 + 0.35 * mk.hash01(k, 42)
        first = len(m.points)
        mk.box(m, (-w, HAND_POOL - 0.5, -0.18), (w, HAND_POOL + h, 0.18))
        lean = 6.0 * (mk.hash01(k, 43) - 0.5)
        m.transform(lambda p, a=a, lean=lean: add(mk.rot_y(mk.rot_z(p, lean), a), (0, 0, -3.1)), first)
        m.transform(lambda p, a=a: add(p, mk.rot_y((0, 0, 7.0), a)), first)
    m.surface("slab_carving", (0.62, 0.48, 0.34))
    for k in range(9):
        a = -60.0 + 120.0 * k / 8
        centre = add(mk.rot_y((0, 0, 7.0 - 0.2), a), (0, HAND_POOL + 1.5, -3.1))
        mk.ring_band(m, 0.32, 0.07, 0.05, 24,
                  lambda p, a=a, c=centre: add(mk.rot_y(mk.rot_x(p, 90.0), a), c))
    return m


def build_hand(ctx):
    folder = "zq2018/reka/"
    parts = [
        ("reka_pool.lwo", hand_pool(), "entity 0: the mirror pool (surface 0) and its rim"),
        ("reka_hand.lwo", hand_hand(), "entity 1: the hand (surface 0) and its glowing bands (surface 1)"),
        ("reka_stones.lwo", hand_stones(), "entity 2: the arc of slabs behind the hand"),
    ]
    scene = LwsScene(last_frame=300)
    for name, mesh, comment in parts:
        write_lwo(ctx, mesh, folder + name, comment)
        scene.add_object(folder + name)
    eye = (0.0, -1.3, -6.0)
    scene.add_camera("Camera", Motion.pose(position=eye, rotation=look_rotation(eye, (0, -1.9, -3.1))))
    write_lws(ctx, scene, folder + "03_reka_scena.lws")


# ---- the portal: a ring gate on a plateau of rock shelves, floating shards around it --------------------------
# Every object but the gate is drawn scaled by (2.5, 1.5, 2.5) about its own origin: those meshes are written
# divided by that scale, so that the numbers below are world units. Ground at y = 0, the gate's centre (0, 7, 0).

PORTAL_SCALE = (2.5, 1.5, 2.5)
GATE_Y, GATE_R = 7.0, 5.0


def unscale(mesh):
    mesh.transform(lambda p: (p[0] / PORTAL_SCALE[0], p[1] / PORTAL_SCALE[1], p[2] / PORTAL_SCALE[2]))
    return mesh


def portal_gate():
    """Entity 0: stone ring (surface 0), inner rim (surface 1), far-world door (2), near-world door (3)."""
    m = Mesh()
    m.surface("gate_stone", (0.66, 0.62, 0.58))
    stand = lambda p: add(mk.rot_x(p, 90.0), (0.0, GATE_Y, 0.0))  # the ring's axis becomes z
    first = len(m.points)
    mk.lathe(m, [(GATE_R + 0.1, -0.7), (GATE_R + 1.3, -0.7), (GATE_R + 1.55, -0.45), (GATE_R + 1.55, 0.45),
              (GATE_R + 1.3, 0.7), (GATE_R + 0.1, 0.7), (GATE_R + 0.1, -0.7)], 72, side=-1.0)
    m.transform(stand, first)
    for k in range(9):
        a = 360.0 * k / 9
        first = len(m.points)
        mk.box(m, (-0.55, GATE_R + 1.2, -0.9), (0.55, GATE_R + 2.0, 0.9))
        m.transform(lambda p, a=a: add(mk.rot_z(p, a), (0.0, GATE_Y, 0.0)), first)
    # Plinth steps under the ring.
    mk.box(m, (-4.0, -0.3, -2.5), (4.0, 0.5, 2.5))
    mk.box(m, (-2.8, 0.5, -1.6), (2.8, 1.0, 1.6))
    m.surface("gate_rim", (0.3, 0.8, 1.0))
    first = len(m.points)
    mk.lathe(m, [(GATE_R - 0.05, -0.35), (GATE_R + 0.12, -0.35), (GATE_R + 0.12, 0.35), (GATE_R - 0.05, 0.35),
              (GATE_R - 0.05, -0.35)], 96, side=-1.0)
    m.transform(stand, first)
    for s, (name, col) in enumerate((("door_far", (0.2, 0.1, 0.3)), ("door_near", (0.25, 0.12, 0.36)))):
        m.surface(name, col)
        ring = [m.point((GATE_R * math.sin(2 * math.pi * k / 48), GATE_Y + GATE_R * math.cos(2 * math.pi * k / 48),
                         0.0)) for k in range(48)]
        centre = (0.0, GATE_Y, 0.0)
        m.fan(ring, centre, (0, 0, -1))
        m.fan(ring, centre, (0, 0, 1))
    return m


def portal_ground():
    """The near world's plateau ("portal_ok_v002.lwo"): a flagstone path (surface 0), rock (surface 1) and the
    flat tops of the shelves (surface 2), with a ring of standing stones."""
    m = Mesh()

    def height(x, z):
        d = math.hypot(x, z)
        rise = mk.smooth((d - 20.0) / 50.0)
        base = 30.0 * rise * (0.55 + 0.45 * mk.fbm2(x * 0.02, z * 0.02, 3, seed=51))
        layer = base / 3.5
        f = layer - math.floor(layer)
        shelves = 3.5 * (math.floor(layer) + 0.15 * f + 0.85 * mk.smooth((f - 0.55) / 0.45))
        return shelves + 0.25 * mk.fbm2(x * 0.3, z * 0.3, 2, seed=52)
    m.surface("ok_path", (0.3, 0.3, 0.32))
    for k in range(14):
        z = -6.0 - 2.1 * k
        x = 0.6 * math.sin(k * 0.9)
        w = 0.9 + 0.2 * mk.hash01(k, 53)
        mk.box(m, (x - w, -0.2, z - 0.8), (x + w, 0.12, z + 0.8))
    rock = m.surface("ok_rock", (0.62, 0.5, 0.4))
    top = m.surface("ok_shelf", (0.46, 0.5, 0.32))
    m.current = rock
    first = len(m.polys)
    mk.heightfield(m, -90.0, 90.0, -90.0, 90.0, 84, 84, height)
    for n in range(first, len(m.polys)):
        idx = m.polys[n][1]
        p = [m.points[i] for i in idx]
        nrm = norm(cross(sub(p[1], p[0]), sub(p[2], p[0])))
        if abs(nrm[1]) > 0.93 and p[0][1] > 0.5:
            m.polys[n] = (top, idx)
    m.current = rock
    for k in range(8):
        a = 360.0 * (k + 0.5) / 8
        c = mk.rot_y((0.0, 0.0, 21.0), a)
        h = 4.0 + 3.0 * mk.hash01(k, 54)
        first = len(m.points)
        mk.box(m, (-1.0, -0.5, -0.5), (1.0, h, 0.5))
        m.transform(lambda p, a=a, c=c: add(mk.rot_y(p, a), c), first)
    return unscale(m)


def portal_shard():
    """A floating obsidian shard (surface 0) with a glowing belt (surface 1)."""
    m = Mesh()
    m.surface("shard_core", (0.2, 0.2, 0.25))
    mk.crystal(m, (0.0, -3.0, 0.0), 6.0, 0.9, 6, tip=0.3, foot=0.3)
    m.surface("shard_belt", (1.0, 0.6, 0.25))
    mk.ring_band(m, 1.25, 0.18, 0.25, 48, lambda p: mk.rot_x(p, 12.0))
    return unscale(m)


PORTAL_SHARDS = [(-16.0, 9.0, 8.0, 20.0), (15.0, 12.0, 4.0, -35.0), (-9.0, 15.0, 18.0, 60.0),
                 (11.0, 6.0, 20.0, 10.0), (0.0, 19.0, 26.0, -15.0)]


def build_portal(ctx):
    folder = "zq2018/portal/"
    write_lwo(ctx, portal_gate(), folder + "portal_gate.lwo", "entity 0: the gate; surfaces 2 and 3 are the doors")
    write_lwo(ctx, portal_ground(), folder + "portal_ok_v002.lwo", "the near world's plateau")
    write_lwo(ctx, portal_shard(), folder + "portal_shard.lwo", "a floating shard, placed five times")
    scene = LwsScene(last_frame=300)
    scene.add_object(folder + "portal_gate.lwo")
    scene.add_object(folder + "portal_ok_v002.lwo")
    for x, y, z, h in PORTAL_SHARDS:
        scene.add_object(folder + "portal_shard.lwo", Motion.pose(position=(x, y, z), rotation=(h, 0.0, 8.0)))
    eye = (0.0, 4.0, -32.0)
    scene.add_camera("Camera", Motion.pose(position=eye, rotation=look_rotation(eye, (0, GATE_Y - 1.0, 0))))
    scene.add_light("Sun", light_type=0, color=(1.0, 0.86, 0.7), intensity=1.0,
                    motion=Motion.pose(position=(100, 40, 0), rotation=(-90.0, 30.0, 0.0)))
    scene.add_light("Ember", light_type=1, color=(1.0, 0.55, 0.25), intensity=0.8,
                    motion=Motion.pose(position=(-10, 30, 5)))
    scene.add_light("Moon", light_type=0, color=(0.45, 0.55, 0.9), intensity=0.6,
                    motion=Motion.pose(position=(-100, 40, 0), rotation=(90.0, 30.0, 0.0)))
    write_lws(ctx, scene, folder + "02_portal_scena.lws")


# ---- meshes named by the set-up ------------------------------------------------------------------------------

GLYPHS = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#...#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
}
CREDITS = [("kredyt_pavrel.lwo", "PAVREL"), ("kredyt_omsa.lwo", "OMSA"), ("kredyt_teld.lwo", "TELD"),
           ("kredyt_norvin.lwo", "NORVIN")]
PIXEL = 0.075


def credit_mesh(word, seed):
    """A name in raised blocks, one block per lit cell of a 5 x 7 glyph, over a dotted rule; read from -z,
    centred on the origin. Every block has its own eight corners, and the rule's dots bring the block count to
    a multiple of eight, so the vertex count is a multiple of 64."""
    m = Mesh()
    m.surface("credit", (0.9, 0.9, 0.92))
    cells = []
    for n, ch in enumerate(word):
        for row, line in enumerate(GLYPHS[ch]):
            for col, c in enumerate(line):
                if c == "#":
                    cells.append((n * 6 + col, 6 - row))
    width = len(word) * 6 - 1
    dots = 8 - len(cells) % 8
    dots += 8 * max(0, (width // 2 - dots) // 8)
    start = (width - 1) / 2.0 - (dots - 1)
    cells += [(start + 2 * k, -2) for k in range(dots)]
    ox, oy = (width - 1) / 2.0, 2.0
    for x, y in cells:
        depth = 0.5 + 0.5 * mk.hash01(int(x * 2), y, seed)
        cx, cy = (x - ox) * PIXEL, (y - oy) * PIXEL
        h = PIXEL * 0.44
        mk.box(m, (cx - h, cy - h, -PIXEL * depth), (cx + h, cy + h, PIXEL * 0.3))
    return m


def sphere_mesh():
    m = Mesh()
    m.surface("mirror", (0.8, 0.8, 0.8))
    prof = [(math.sin(math.pi * i / 32), -math.cos(math.pi * i / 32)) for i in range(33)]
    prof[0] = (0.0, -1.0)
    prof[-1] = (0.0, 1.0)
    mk.lathe(m, prof, 48, side=-1.0)
    m.surface("orbit_ring", (0.6, 0.55, 0.5))
    mk.ring_band(m, 1.45, 0.16, 0.02, 96, lambda p: mk.rot_x(mk.rot_z(p, 14.0), 8.0))
    return m


def dodecahedron_mesh(radius=0.1, bevel=0.18):
    """A dodecahedron with bevelled edges and corners: each face shrunk towards its centre, the gaps closed by
    edge quads and corner triangles."""
    phi = (1 + math.sqrt(5)) / 2
    v = []
    for x in (-1, 1):
        for y in (-1, 1):
            for z in (-1, 1):
                v.append((x, y, z))
    for a in (-1, 1):
        for b in (-1, 1):
            v += [(0, a / phi, b * phi), (a / phi, b * phi, 0), (a * phi, 0, b / phi)]
    v = [mul(norm(p), radius) for p in v]
    edge = min(length(sub(v[0], q)) for q in v[1:])
    adj = {i: [j for j in range(20) if j != i and abs(length(sub(v[i], v[j])) - edge) < 1e-6] for i in range(20)}
    faces = set()
    for a in range(20):
        for b in adj[a]:
            for c in adj[b]:
                if c == a:
                    continue
                for d in adj[c]:
                    if d in (a, b):
                        continue
                    for e in adj[d]:
                        if e in (a, b, c) or a not in adj[e]:
                            continue
                        faces.add(tuple(sorted((a, b, c, d, e))))
    m = Mesh()
    m.surface("crystal", (0.75, 0.85, 1.0))
    corner = {}
    face_pts = []
    for f in sorted(faces):
        centre = mul(add(add(add(add(v[f[0]], v[f[1]]), v[f[2]]), v[f[3]]), v[f[4]]), 0.2)
        n = norm(centre)
        # Order the five corners around the face normal.
        u = norm(sub(v[f[0]], centre))
        w = cross(n, u)
        order = sorted(f, key=lambda i: math.atan2(dot(sub(v[i], centre), w), dot(sub(v[i], centre), u)))
        ids = []
        for i in order:
            p = add(centre, mul(sub(v[i], centre), 1.0 - bevel))
            p = mul(norm(p), length(p) * 1.0)
            k = m.point(p)
            ids.append(k)
            corner.setdefault(i, []).append(k)
        m.poly(ids, facing=n)
        face_pts.append((order, ids))
    # Edge quads: for every edge (i, j) the two faces' shrunken copies of i and j.
    where = {}
    for order, ids in face_pts:
        for i, k in zip(order, ids):
            where.setdefault(i, []).append((order, k))
    done = set()
    for order, ids in face_pts:
        for n in range(5):
            i, j = order[n], order[(n + 1) % 5]
            key = tuple(sorted((i, j)))
            if key in done:
                continue
            done.add(key)
            others = [(o, idx) for o, idx in face_pts if i in o and j in o and o is not order][0]
            oi = others[1][others[0].index(i)]
            oj = others[1][others[0].index(j)]
            mid = mul(add(v[i], v[j]), 0.5)
            m.poly([ids[n], ids[(n + 1) % 5], oj, oi], facing=mid)
    for i in range(20):
        ks = corner[i]
        if len(ks) == 3:
            m.poly(ks, facing=v[i])
    return m


def halfpipe_mesh():
    """The greets ground, drawn ten times larger: a half pipe along z (surface 0), copper ribs and rails inside
    it (surface 1) and the decks on both lips with their posts (surface 2)."""
    m = Mesh()
    m.surface("halfpipe", (0.5, 0.5, 0.5))
    centre_y, radius, z0, z1 = 0.45, 0.8, -3.0, 3.0
    rows = []
    for i in range(25):
        a = math.pi * i / 24                   # 0 at one lip, pi at the other
        x, y = -radius * math.cos(a), centre_y - radius * math.sin(a)
        rows.append([(x, y, z0 + (z1 - z0) * j / 40) for j in range(41)])
    wall = [[(-radius, centre_y + 0.15, p[2]) for p in rows[0]]] + rows + [[(radius, centre_y + 0.15, p[2])
                                                                           for p in rows[-1]]]
    m.grid(wall, facing=lambda c: sub((0.0, centre_y, c[2]), c) if c[1] < centre_y else
           ((1.0 if c[0] < 0 else -1.0), 0.0, 0.0))
    m.surface("halfpipe_ribs", (0.9, 0.45, 0.15))
    for k in range(13):
        z = z0 + 0.25 + 0.46 * k
        pts = []
        for i in range(25):
            a = math.pi * i / 24
            pts.append((-(radius - 0.012) * math.cos(a), centre_y - (radius - 0.012) * math.sin(a), z))
        mk.sweep_tube(m, pts, [0.012] * len(pts), sides=6)
    # Two rails along the pipe, a third of the way up each wall.
    for a in (math.pi / 3, 2 * math.pi / 3):
        r = radius - 0.015
        rail = [(-r * math.cos(a), centre_y - r * math.sin(a), z0 + (z1 - z0) * j / 24) for j in range(25)]
        mk.sweep_tube(m, rail, [0.01] * len(rail), sides=6)
    m.surface("halfpipe_deck", (0.32, 0.32, 0.36))
    for side in (-1.0, 1.0):
        xa, xb = side * radius, side * (radius + 0.7)
        lo, hi = min(xa, xb), max(xa, xb)
        mk.box(m, (lo, centre_y + 0.05, z0), (hi, centre_y + 0.15, z1), skip=("-y",))
        # Posts along the deck, between the ribs.
        for k in range(12):
            x = side * (radius + 0.12)
            z = z0 + 0.48 + 0.46 * k
            mk.prism(m, (x, z), 0.025, centre_y + 0.15, centre_y + 0.45, 6, top_scale=0.6)
    return m


def cube_mesh():
    """The skybox cube: corners at +-1, one surface, showing outwards (the skybox turns it inside out)."""
    m = Mesh()
    m.surface("skybox", (1.0, 1.0, 1.0))
    mk.box(m, (-1.0, -1.0, -1.0), (1.0, 1.0, 1.0))
    return m


def particle_plane_mesh(half=0.075):
    """The quad particle: exactly 4 vertices in the xy plane, showing towards -z (the quad shader turns it to
    the camera); the particle code draws 4 vertices per copy."""
    m = Mesh()
    m.surface("particle_quad", (1.0, 1.0, 1.0))
    ids = [m.point((x, y, 0.0)) for x, y in ((-half, -half), (half, -half), (half, half), (-half, half))]
    m.poly(ids, facing=(0.0, 0.0, -1.0))
    return m


def build_meshes(ctx):
    for n, (name, word) in enumerate(CREDITS):
        mesh = credit_mesh(word, 60 + n)
        assert mesh.used_vertex_count() % 64 == 0, (name, mesh.used_vertex_count())
        write_lwo(ctx, mesh, "zq2018/credits/" + name, "credit %d: %s" % (n, word))
    write_lobj(ctx, sphere_mesh(), "lwobj/sphere.lobj", "mirror sphere (surface 0) and its ring (surface 1)")
    write_lobj(ctx, cube_mesh(), "lwobj/cube.lobj", "the skybox cube, corners at +-1")
    write_lwo(ctx, dodecahedron_mesh(), "lwobj/dodocahedron_bevel.lwo", "the room's crystal, radius 0.1")
    write_lwo(ctx, halfpipe_mesh(), "zq2018/misc/halfpipe.lwo", "the greets half pipe, drawn x 10")
    plane = particle_plane_mesh()
    assert len(plane.points) == 4
    write_lobj(ctx, plane, "lwobj/plane.lobj", "the quad particle, exactly 4 vertices")


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: make_content.py BUILD_DIR ASSETS_DIR\n")
        return 2
    build, assets = argv[1], argv[2]
    ctx = {"assets": assets, "src": os.path.join(build, "content"), "report": [],
           "lwotool": os.path.join(build, "lwotool"), "lobjtool": os.path.join(build, "lobjtool"),
           "campath": os.path.join(build, "campath")}
    os.makedirs(ctx["src"], exist_ok=True)
    build_room(ctx)
    build_hand(ctx)
    build_portal(ctx)
    build_meshes(ctx)
    campaths.write_all(ctx)
    for line in ctx["report"]:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
