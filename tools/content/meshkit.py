"""A small procedural mesh kit for the demo's content: meshes of named surfaces built from grids, sweeps,
lathes and height fields, with every polygon turned to face the way its builder asks, written as sources for
build/lwotool and build/lobjtool (docs/meshes.md: x right, y up, +z forward; a face shows where
cross(b - a, c - a) points).

Everything here is deterministic: the same calls write the same bytes on every machine (no randomness but the
integer hash below, numbers printed with a fixed precision)."""
import math


# ---- vectors -------------------------------------------------------------------------------------------------

def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def mul(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def length(a):
    return math.sqrt(dot(a, a))


def norm(a):
    n = length(a)
    return mul(a, 1.0 / n) if n > 1e-12 else (0.0, 0.0, 0.0)


def lerp(a, b, t):
    return a + (b - a) * t


def smooth(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3 - 2 * t)


def rot_y(p, deg):
    """Heading: +z turns towards +x for positive angles (LightWave's sense)."""
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    return (p[0] * c + p[2] * s, p[1], -p[0] * s + p[2] * c)


def rot_x(p, deg):
    """Pitch: +z turns towards -y for positive angles (the nose goes down)."""
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    return (p[0], p[1] * c - p[2] * s, p[1] * s + p[2] * c)


def rot_z(p, deg):
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    return (p[0] * c - p[1] * s, p[0] * s + p[1] * c, p[2])


# ---- noise ---------------------------------------------------------------------------------------------------

def _hash(*ints):
    h = 2166136261
    for v in ints:
        h ^= v & 0xffffffff
        h = (h * 16777619) & 0xffffffff
        h ^= h >> 13
        h = (h * 1274126177) & 0xffffffff
    h ^= h >> 16
    return h


def hash01(*ints):
    return _hash(*ints) / 4294967295.0


def noise2(x, y, seed=0):
    """Value noise in -1..1, smooth between integer lattice points."""
    xi, yi = math.floor(x), math.floor(y)
    fx, fy = smooth(x - xi), smooth(y - yi)
    v = [[hash01(xi + i, yi + j, seed) for i in (0, 1)] for j in (0, 1)]
    return 2 * lerp(lerp(v[0][0], v[0][1], fx), lerp(v[1][0], v[1][1], fx), fy) - 1


def fbm2(x, y, octaves=4, seed=0):
    total, amp, freq, norm_ = 0.0, 1.0, 1.0, 0.0
    for o in range(octaves):
        total += amp * noise2(x * freq, y * freq, seed + 17 * o)
        norm_ += amp
        amp *= 0.5
        freq *= 2.03
    return total / norm_


# ---- meshes --------------------------------------------------------------------------------------------------

class Mesh:
    """Points and polygons in named surfaces; surfaces keep the order in which they are first declared."""

    def __init__(self):
        self.points = []
        self.surfaces = []      # (name, (r, g, b), diffuse)
        self.polys = []         # (surface index, [point indices])
        self.current = -1

    def surface(self, name, color, diffuse=1.0):
        for i, s in enumerate(self.surfaces):
            if s[0] == name:
                self.current = i
                return i
        self.surfaces.append((name, tuple(color), diffuse))
        self.current = len(self.surfaces) - 1
        return self.current

    def point(self, p):
        self.points.append((float(p[0]), float(p[1]), float(p[2])))
        return len(self.points) - 1

    def poly(self, indices, facing=None):
        """A polygon; facing, when given, is a direction (or a function of the centroid giving one) that the
        shown side must face: the polygon is reversed when its normal points the other way."""
        idx = list(indices)
        if facing is not None:
            pts = [self.points[i] for i in idx]
            c = mul(pts[0], 0)
            for p in pts:
                c = add(c, p)
            c = mul(c, 1.0 / len(pts))
            want = facing(c) if callable(facing) else facing
            n = (0.0, 0.0, 0.0)
            for k in range(1, len(pts) - 1):
                n = add(n, cross(sub(pts[k], pts[0]), sub(pts[k + 1], pts[0])))
            if dot(n, want) < 0:
                idx.reverse()
        self.polys.append((self.current, idx))

    def transform(self, fn, first_point=0):
        for i in range(first_point, len(self.points)):
            self.points[i] = tuple(fn(self.points[i]))

    def grid(self, rows, facing=None, wrap_u=False, wrap_v=False):
        """Quads over a grid of points rows[i][j] (i along u, j along v); returns the point indices."""
        ids = [[self.point(p) for p in row] for row in rows]
        nu, nv = len(ids), len(ids[0])
        for i in range(nu if wrap_u else nu - 1):
            for j in range(nv if wrap_v else nv - 1):
                a, b = ids[i][j], ids[(i + 1) % nu][j]
                c, d = ids[(i + 1) % nu][(j + 1) % nv], ids[i][(j + 1) % nv]
                self.poly([a, b, c, d], facing)
        return ids

    def fan(self, ring_ids, centre, facing):
        c = self.point(centre)
        n = len(ring_ids)
        for k in range(n):
            self.poly([c, ring_ids[k], ring_ids[(k + 1) % n]], facing)

    # -- checks and sources --

    def used_vertex_count(self):
        """The vertex count that the LightWave import makes: per surface, the distinct positions its polygons use
        (the import joins identical vertices of one mesh)."""
        total = 0
        for s in range(len(self.surfaces)):
            seen = set()
            for surf, idx in self.polys:
                if surf == s:
                    for i in idx:
                        seen.add(_key(self.points[i]))
            total += len(seen)
        return total

    def triangle_count(self):
        return sum(len(idx) - 2 for _, idx in self.polys)

    def lwo_source(self, comment):
        out = ["# " + comment, "# written by tools/content/make_content.py: edit that, not this"]
        used = sorted({i for _, idx in self.polys for i in idx})
        remap = {old: new for new, old in enumerate(used)}
        for i in used:
            out.append("v %s %s %s" % tuple(_f(c) for c in self.points[i]))
        for s, (name, col, diffuse) in enumerate(self.surfaces):
            polys = [idx for surf, idx in self.polys if surf == s]
            if not polys:
                raise ValueError("surface %s has no polygons" % name)
            out.append("surface %s %s %s %s %s" % (name, _f(col[0]), _f(col[1]), _f(col[2]), _f(diffuse)))
            for idx in polys:
                out.append("f " + " ".join(str(remap[i]) for i in idx))
        return "\n".join(out) + "\n"

    def lobj_source(self, comment):
        if len(self.points) > 65536:
            raise ValueError("a .lobj holds at most 65536 vertices")
        out = ["# " + comment, "# written by tools/content/make_content.py: edit that, not this"]
        for _ in self.surfaces:
            out.append("surface - -")
        for p in self.points:
            out.append("v %s %s %s" % tuple(_f(c) for c in p))
        for surf, idx in self.polys:
            for k in range(1, len(idx) - 1):
                out.append("f %d %d %d %d" % (idx[0], idx[k], idx[k + 1], surf))
        return "\n".join(out) + "\n"


def _f(v):
    s = "%.5f" % v
    if s.startswith("-") and float(s) == 0.0:
        s = s[1:]
    s = s.rstrip("0").rstrip(".")
    return s if s else "0"


def _key(p):
    return tuple(_f(c) for c in p)


# ---- builders ------------------------------------------------------------------------------------------------

def away_from(point):
    return lambda c: sub(c, point)


def sweep_tube(mesh, path, radii, sides=8, caps=True, twist=0.0, squash=1.0):
    """A tube along a polyline path (list of points) with a radius per path point; the cross-section is a
    polygon of sides corners (squash scales its second axis). Faces show outwards; caps close both ends."""
    n = len(path)
    tangents = []
    for i in range(n):
        a, b = path[max(0, i - 1)], path[min(n - 1, i + 1)]
        tangents.append(norm(sub(b, a)))
    ref = (0.0, 1.0, 0.0) if abs(tangents[0][1]) < 0.9 else (1.0, 0.0, 0.0)
    rows, centres = [], []
    side = norm(cross(ref, tangents[0]))
    for i in range(n):
        t = tangents[i]
        up = norm(cross(t, side))
        side = norm(cross(up, t))
        ring = []
        for k in range(sides):
            a = 2 * math.pi * k / sides + math.radians(twist) * i / max(1, n - 1)
            off = add(mul(side, math.cos(a) * radii[i]), mul(up, math.sin(a) * radii[i] * squash))
            ring.append(add(path[i], off))
        rows.append(ring)
        centres.append(path[i])

    ids = [[mesh.point(p) for p in row] for row in rows]
    for i in range(n - 1):
        for k in range(sides):
            quad = [ids[i][k], ids[i + 1][k], ids[i + 1][(k + 1) % sides], ids[i][(k + 1) % sides]]
            mid = mul(add(path[i], path[i + 1]), 0.5)
            mesh.poly(quad, facing=lambda c, m=mid: sub(c, m))
    if caps:
        mesh.fan(ids[0], path[0], mul(tangents[0], -1))
        mesh.fan(ids[-1], path[-1], tangents[-1])
    return ids


def box(mesh, lo, hi, skip=()):
    """An axis-aligned box showing outwards; skip names faces to leave out ("-x", "+x", "-y", ...)."""
    x0, y0, z0 = lo
    x1, y1, z1 = hi
    c = ((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2)
    faces = {
        "-x": [(x0, y0, z0), (x0, y1, z0), (x0, y1, z1), (x0, y0, z1)],
        "+x": [(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)],
        "-y": [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)],
        "+y": [(x0, y1, z0), (x1, y1, z0), (x1, y1, z1), (x0, y1, z1)],
        "-z": [(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0)],
        "+z": [(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)],
    }
    for name, quad in faces.items():
        if name in skip:
            continue
        ids = [mesh.point(p) for p in quad]
        mesh.poly(ids, facing=away_from(c))


def prism(mesh, centre, radius, y0, y1, sides, rotation=0.0, top_scale=1.0, tip=None):
    """A vertical prism (or tapered column, or crystal with a tip) of sides corners around centre (x, z)."""
    base = [(centre[0] + radius * math.sin(math.radians(rotation + 360.0 * k / sides)), y0,
             centre[1] + radius * math.cos(math.radians(rotation + 360.0 * k / sides))) for k in range(sides)]
    top = [(centre[0] + radius * top_scale * math.sin(math.radians(rotation + 360.0 * k / sides)), y1,
            centre[1] + radius * top_scale * math.cos(math.radians(rotation + 360.0 * k / sides))) for k in range(sides)]
    mid = (centre[0], (y0 + y1) / 2, centre[1])
    b = [mesh.point(p) for p in base]
    t = [mesh.point(p) for p in top]
    for k in range(sides):
        mesh.poly([b[k], b[(k + 1) % sides], t[(k + 1) % sides], t[k]], facing=away_from(mid))
    mesh.fan(b, (centre[0], y0, centre[1]), (0, -1, 0))
    if tip is None:
        mesh.fan(t, (centre[0], y1, centre[1]), (0, 1, 0))
    else:
        mesh.fan(t, (centre[0], y1 + tip, centre[1]), (0, 1, 0))


def heightfield(mesh, x0, x1, z0, z1, nx, nz, height, keep=None):
    """A ground sheet over a rectangle, y = height(x, z), showing upwards; keep(x, z) may drop quads."""
    rows = []
    for i in range(nx + 1):
        x = lerp(x0, x1, i / nx)
        rows.append([(x, height(x, lerp(z0, z1, j / nz)), lerp(z0, z1, j / nz)) for j in range(nz + 1)])
    ids = [[mesh.point(p) for p in row] for row in rows]
    for i in range(nx):
        for j in range(nz):
            quad = [ids[i][j], ids[i + 1][j], ids[i + 1][j + 1], ids[i][j + 1]]
            if keep:
                c = mul(add(mesh.points[quad[0]], mesh.points[quad[2]]), 0.5)
                if not keep(c[0], c[2]):
                    continue
            mesh.poly(quad, facing=(0, 1, 0))
    return ids


def lathe(mesh, profile, segments, side=1.0, jitter=None, start=0.0):
    """A closed surface of revolution about y: profile (r, y) pairs; each quad shows to the left of the profile's
    direction when side is 1 (up for a profile running outwards, towards the axis for one running up), to the
    right when -1. Points at r = 0 are shared, making triangles there."""
    rings = []
    for k in range(segments):
        a = math.radians(start + 360.0 * k / segments)
        ring = []
        for j, (r, y) in enumerate(profile):
            if jitter:
                dr, dy = jitter(k, j, a, r, y)
                r, y = r + dr, y + dy
            ring.append((r * math.sin(a), y, r * math.cos(a)))
        rings.append(ring)
    axis = {}
    ids = []
    for k, ring in enumerate(rings):
        row = []
        for j, p in enumerate(ring):
            if profile[j][0] == 0.0:
                if j not in axis:
                    axis[j] = mesh.point((0.0, p[1], 0.0))
                row.append(axis[j])
            else:
                row.append(mesh.point(p))
        ids.append(row)
    for k in range(segments):
        a = math.radians(start + 360.0 * (k + 0.5) / segments)
        radial = (math.sin(a), 0.0, math.cos(a))
        for j in range(len(profile) - 1):
            dr = profile[j + 1][0] - profile[j][0]
            dy = profile[j + 1][1] - profile[j][1]
            n2 = (-dy * side, dr * side)          # the profile's left normal in (r, y)
            want = add(mul(radial, n2[0]), (0.0, n2[1], 0.0))
            quad = [ids[k][j], ids[(k + 1) % segments][j], ids[(k + 1) % segments][j + 1], ids[k][j + 1]]
            unique = []
            for i in quad:
                if i not in unique:
                    unique.append(i)
            if len(unique) >= 3:
                mesh.poly(unique, facing=want)
    return ids


def ring_band(mesh, radius, width, thickness, segments, place):
    """A flat ring of rectangular section about the y axis (width along the radius, thickness along y), its
    points moved by place(p) into position."""
    first = len(mesh.points)
    r0, r1 = radius - width / 2, radius + width / 2
    h = thickness / 2
    lathe(mesh, [(r0, -h), (r1, -h), (r1, h), (r0, h), (r0, -h)], segments, side=-1.0)
    mesh.transform(place, first)


def ellipsoid(mesh, centre, radii, nu=16, nv=10, exponent=1.0, bump=None):
    """A closed (super)ellipsoid showing outwards; exponent < 1 squares it off."""
    def sp(v, e):
        return math.copysign(abs(v) ** e, v)
    top = mesh.point(add(centre, (0, radii[1], 0)))
    bottom = mesh.point(add(centre, (0, -radii[1], 0)))
    rows = []
    for i in range(1, nv):
        lat = math.pi * i / nv - math.pi / 2
        row = []
        for k in range(nu):
            lon = 2 * math.pi * k / nu
            p = (radii[0] * sp(math.cos(lat), exponent) * sp(math.sin(lon), exponent),
                 radii[1] * sp(math.sin(lat), exponent),
                 radii[2] * sp(math.cos(lat), exponent) * sp(math.cos(lon), exponent))
            if bump:
                p = mul(p, 1.0 + bump(i, k))
            row.append(mesh.point(add(centre, p)))
        rows.append(row)
    out = away_from(centre)
    for i in range(len(rows) - 1):
        for k in range(nu):
            mesh.poly([rows[i][k], rows[i][(k + 1) % nu], rows[i + 1][(k + 1) % nu], rows[i + 1][k]], facing=out)
    for k in range(nu):
        mesh.poly([bottom, rows[0][k], rows[0][(k + 1) % nu]], facing=out)
        mesh.poly([top, rows[-1][k], rows[-1][(k + 1) % nu]], facing=out)


def crystal(mesh, base, height, radius, sides, tilt=(0.0, 0.0), heading=0.0, tip=0.35, foot=0.15):
    """A prism crystal standing on base: a pointed top and a short pointed foot, leaning by tilt (pitch, bank)
    and turned by heading, all in degrees."""
    first = len(mesh.points)
    ring_lo = [mesh.point((radius * math.sin(2 * math.pi * k / sides), foot * height,
                           radius * math.cos(2 * math.pi * k / sides))) for k in range(sides)]
    ring_hi = [mesh.point((0.8 * radius * math.sin(2 * math.pi * k / sides), (1 - tip) * height,
                           0.8 * radius * math.cos(2 * math.pi * k / sides))) for k in range(sides)]
    top = mesh.point((0.0, height, 0.0))
    bottom = mesh.point((0.0, 0.0, 0.0))
    mid = (0.0, height / 2, 0.0)
    for k in range(sides):
        n = (k + 1) % sides
        mesh.poly([ring_lo[k], ring_lo[n], ring_hi[n], ring_hi[k]], facing=away_from(mid))
        mesh.poly([ring_hi[k], ring_hi[n], top], facing=away_from(mid))
        mesh.poly([ring_lo[n], ring_lo[k], bottom], facing=away_from(mid))

    def place(p):
        p = rot_y(rot_z(rot_x(p, tilt[0]), tilt[1]), heading)
        return add(p, base)
    mesh.transform(place, first)
