#!/usr/bin/env python3
"""Writes LightWave scene files (".lws", version 3 text) that the engine's scene reader loads.

Usage: lws_writer.py DESCRIPTION.json OUT.lws

As a module (content scripts import it):

    from lws_writer import LwsScene, Motion
    scene = LwsScene(last_frame=300)
    scene.add_object("objects/room.lwo", Motion.pose(position=(0, 0, 5)))
    scene.add_camera("Camera", Motion.keys(position=[(0, (0, 1, -10)), (10, (0, 1, 10))]))
    scene.add_light("Sun", light_type=0, color=(1, 0.9, 0.8), edge_angle=30)
    scene.write("assets/zq2018/portal/02_portal_scena.lws")

Channels are numbered as the file numbers them: 0-2 position x, y, z; 3 heading, 4 pitch, 5 bank (radians in
the file; the helpers take degrees); 6-8 scale x, y, z. Every item is written with all nine channels (a missing
channel would evaluate to 0, and scale 0 hides an object). Key times are scene seconds, strictly ascending.

The JSON description mirrors the module: {"last_frame": 300, "objects": [{"path": ..., "null": false,
"motion": M}], "cameras": [{"name": ..., "motion": M}], "lights": [{"name": ..., "type": 0, "color": [r, g, b],
"intensity": 1, "edge_angle": 30, "cone_angle": 45, "motion": M}]} where M is {"position": [x, y, z],
"rotation": [h, p, b] (degrees), "scale": [x, y, z]} for a still pose, or {"channels": {"0": [[time, value,
span, p1, ..., p5], ...], ...}, "behaviours": {"0": [pre, post]}} for keyed channels (span 3 linear by default).
Items are written objects first, then cameras, then lights.
"""
import json
import math
import sys

SPAN_TCB, SPAN_HERMITE, SPAN_BEZIER, SPAN_LINEAR, SPAN_STEPPED, SPAN_BEZIER2 = range(6)
RESET, CONSTANT, REPEAT, OSCILLATE, OFFSET_REPEAT, LINEAR = range(6)


def _num(v):
    """A number as the reader reads it: plain decimal, no exponent for ordinary magnitudes."""
    v = float(v)
    if v == int(v) and abs(v) < 1e15:
        return str(int(v))
    return ("%.9g" % v) if "e" in ("%.9g" % v) else ("%.9f" % v).rstrip("0").rstrip(".")


class Key:
    def __init__(self, time, value, span=SPAN_LINEAR, params=(0, 0, 0, 0, 0, 0)):
        self.time, self.value, self.span = float(time), float(value), int(span)
        self.params = (list(params) + [0] * 6)[:6]


class Motion:
    """Nine channels of keys with their behaviours before the first and after the last key."""

    def __init__(self):
        self.channels = {c: [] for c in range(9)}
        self.behaviours = {c: (CONSTANT, CONSTANT) for c in range(9)}

    @staticmethod
    def pose(position=(0, 0, 0), rotation=(0, 0, 0), scale=(1, 1, 1)):
        """A still pose: one key per channel; rotation as heading, pitch, bank in degrees."""
        m = Motion()
        values = list(position) + [math.radians(a) for a in rotation] + list(scale)
        for c, v in enumerate(values):
            m.channels[c] = [Key(0, v)]
        return m

    @staticmethod
    def keys(position=None, rotation=None, scale=None, span=SPAN_LINEAR):
        """Keyed vectors: each a list of (time, (x, y, z)); rotations in degrees; absent ones stay still."""
        m = Motion.pose()
        for base, track, convert in ((0, position, float), (3, rotation, math.radians), (6, scale, float)):
            if track:
                for axis in range(3):
                    m.channels[base + axis] = [Key(t, convert(v[axis]), span) for t, v in track]
        return m

    def set_channel(self, channel, keys, pre=CONSTANT, post=CONSTANT):
        if not 0 <= channel < 9:
            raise ValueError("channel %d is not one of 0-8" % channel)
        times = [k.time for k in keys]
        if any(b <= a for a, b in zip(times, times[1:])):
            raise ValueError("channel %d: key times must ascend strictly" % channel)
        self.channels[channel] = list(keys)
        self.behaviours[channel] = (pre, post)
        return self

    def lines(self):
        out = ["NumChannels 9"]
        for c in range(9):
            keys = self.channels[c] or [Key(0, 1 if c >= 6 else 0)]
            out.append("Channel %d" % c)
            out.append("{ Envelope")
            out.append("  %d" % len(keys))
            for k in keys:
                fields = [k.value, k.time, k.span] + k.params
                out.append("  Key " + " ".join(_num(f) for f in fields))
            out.append("  Behaviors %d %d" % self.behaviours[c])
            out.append("}")
        return out


class LwsScene:
    def __init__(self, first_frame=1, last_frame=60, fps=30):
        self.first_frame, self.last_frame, self.fps = first_frame, last_frame, fps
        self.objects, self.cameras, self.lights = [], [], []

    def add_object(self, path, motion=None):
        self.objects.append((path, False, motion or Motion.pose()))

    def add_null(self, name, motion=None):
        self.objects.append((name, True, motion or Motion.pose()))

    def add_camera(self, name="Camera", motion=None):
        self.cameras.append((name, motion or Motion.pose()))

    def add_light(self, name, light_type=0, color=(1, 1, 1), intensity=1.0, edge_angle=30.0, cone_angle=45.0,
                  motion=None):
        """light_type: 0 distant (directional), 1 point, 2 spot (its field of view is edge_angle)."""
        self.lights.append((name, light_type, color, intensity, edge_angle, cone_angle, motion or Motion.pose()))

    def text(self):
        out = ["LWSC", "3", "", "FirstFrame %d" % self.first_frame, "LastFrame %d" % self.last_frame,
               "FrameStep 1", "FramesPerSecond %d" % self.fps, ""]
        for path, null, motion in self.objects:
            out.append(("AddNullObject %s" if null else "LoadObjectLayer 1 %s") % path)
            out.append("ShowObject 6 7")
            out.append("ObjectMotion")
            out += motion.lines()
            out.append("")
        for name, motion in self.cameras:
            out += ["AddCamera", "CameraName %s" % name, "ShowCamera 1 2", "CameraMotion"]
            out += motion.lines()
            out.append("")
        for name, light_type, color, intensity, edge, cone, motion in self.lights:
            out += ["AddLight", "LightName %s" % name, "ShowLight 0 7", "LightMotion"]
            out += motion.lines()
            out.append("LightColor " + " ".join(_num(c) for c in color))
            out.append("LightIntensity " + _num(intensity))
            out.append("LightType %d" % light_type)
            out.append("LightConeAngle " + _num(cone))
            out.append("LightEdgeAngle " + _num(edge))
            out.append("")
        return "\n".join(out) + "\n"

    def write(self, path):
        with open(path, "w", newline="\n") as f:
            f.write(self.text())


def _motion_from(desc):
    if not desc:
        return Motion.pose()
    if "channels" not in desc:
        return Motion.pose(desc.get("position", (0, 0, 0)), desc.get("rotation", (0, 0, 0)),
                           desc.get("scale", (1, 1, 1)))
    m = Motion.pose()
    behaviours = desc.get("behaviours", {})
    for c, keys in desc["channels"].items():
        pre, post = behaviours.get(c, (CONSTANT, CONSTANT))
        m.set_channel(int(c), [Key(k[0], k[1], k[2] if len(k) > 2 else SPAN_LINEAR, k[3:]) for k in keys], pre, post)
    return m


def scene_from_json(desc):
    scene = LwsScene(desc.get("first_frame", 1), desc.get("last_frame", 60), desc.get("fps", 30))
    for o in desc.get("objects", []):
        if o.get("null"):
            scene.add_null(o.get("name", "Null"), _motion_from(o.get("motion")))
        else:
            scene.add_object(o["path"], _motion_from(o.get("motion")))
    for c in desc.get("cameras", []):
        scene.add_camera(c.get("name", "Camera"), _motion_from(c.get("motion")))
    for l in desc.get("lights", []):
        scene.add_light(l.get("name", "Light"), l.get("type", 0), l.get("color", (1, 1, 1)), l.get("intensity", 1),
                        l.get("edge_angle", 30), l.get("cone_angle", 45), _motion_from(l.get("motion")))
    return scene


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: lws_writer.py DESCRIPTION.json OUT.lws\n")
        return 2
    with open(argv[1]) as f:
        desc = json.load(f)
    scene_from_json(desc).write(argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
