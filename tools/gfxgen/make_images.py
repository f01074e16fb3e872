#!/usr/bin/env python3
"""make_images.py - draws the demo's overlay images and the space skybox faces.

usage: tools/gfxgen/make_images.py [ASSETS]   (default: assets/ beside tools/)

Writes ASSETS/zq2018/gfx/*.png, the overlays (512 x 288 RGBA, straight alpha; the program premultiplies
them): each name carries its slot (the digits of the name), text in the bitmap font of tools/fontgen drawn
large with a soft coloured glow; slot 99 is the flow map that "Front image1" wobbles its image with (red and
green around 128 = no offset; it tiles). Writes ASSETS/textures/skybox_space/{rt,lf,up,dn,bk,ft}.png, the cube
faces +X -X +Y -Y +Z -Z (128 x 128): a starfield over faint nebulae, computed per direction so that the faces
meet without seams (first file row = t 0 of the cube-map face).
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fontgen"))
from fontgen import GLYPHS, write_png  # noqa: E402

W, H = 512, 288

# slot name -> lines of (text, pixel size, rgb of the glow); the credits give the role alone, in the lower
# third, under the name that the credits scene spells in blocks
LOWER_THIRD = ("credits02.png", "credits03.png", "credits04.png", "credits05.png")
OVERLAYS = [
    ("title01.png", [("NIGHT ENGINE", 7, (90, 160, 255)), ("", 3, None), ("a realtime piece", 3, (90, 160, 255))]),
    ("credits02.png", [("code", 5, (255, 150, 60))]),
    ("credits03.png", [("music", 5, (255, 90, 140))]),
    ("credits04.png", [("graphics", 5, (120, 255, 170))]),
    ("credits05.png", [("direction", 5, (200, 120, 255))]),
    ("greets06.png", [("greetings to", 3, (255, 210, 90)), ("", 2, None), ("LUMEN", 5, (255, 210, 90)),
                      ("VOXELWORKS", 5, (255, 210, 90)), ("NULL DIVISION", 5, (255, 210, 90))]),
    ("greets07.png", [("and to", 3, (90, 230, 255)), ("", 2, None), ("CHROMA", 5, (90, 230, 255)),
                      ("FAR SIDE", 5, (90, 230, 255)), ("HALFTONE", 5, (90, 230, 255))]),
    ("end08.png", [("THE END", 7, (160, 200, 255)), ("", 3, None), ("thanks for watching", 3, (160, 200, 255))]),
]


def text_mask(lines, low=False):
    """Coverage 0..1 per pixel and the glow colour of each line's rows, lines centred (or in the lower third)."""
    mask = [[0.0] * W for _ in range(H)]
    tint = [[None] * W for _ in range(H)]
    heights = [8 * p + p for _, p, _ in lines]
    y = (H - sum(heights)) // 2 if not low else H - sum(heights) - 28
    for (text, p, rgb), h in zip(lines, heights):
        width = len(text) * 6 * p - p
        x0 = (W - width) // 2
        for i, ch in enumerate(text):
            bits = GLYPHS.get(ch, GLYPHS["?"])
            for row, b in enumerate(bits):
                for col in range(5):
                    if not b & (16 >> col):
                        continue
                    for dy in range(p):
                        for dx in range(p):
                            px, py = x0 + (i * 6 + col) * p + dx, y + row * p + dy
                            if 0 <= px < W and 0 <= py < H:
                                mask[py][px] = 1.0
        for yy in range(max(0, y - 3 * p), min(H, y + h + 3 * p)):
            for xx in range(W):
                if rgb and tint[yy][xx] is None:
                    tint[yy][xx] = rgb
        y += h
    return mask, tint


def box_blur(img, r):
    """Separable box blur of a float image, radius r, edges clamped."""
    def blur_rows(rows, n):
        out = []
        for row in rows:
            acc = sum(row[min(max(i, 0), n - 1)] for i in range(-r, r + 1))
            res = []
            for x in range(n):
                res.append(acc / (2 * r + 1))
                acc += row[min(x + r + 1, n - 1)] - row[max(x - r, 0)]
            out.append(res)
        return out
    rows = blur_rows(img, W)
    cols = blur_rows([list(c) for c in zip(*rows)], H)
    return [list(r_) for r_ in zip(*cols)]


def overlay_rows(lines, low=False):
    mask, tint = text_mask(lines, low)
    glow = box_blur(box_blur(mask, 3), 5)
    rows = []
    for y in range(H):
        row = bytearray()
        for x in range(W):
            core, g = mask[y][x], min(1.0, glow[y][x] * 2.2)
            rgb = tint[y][x] or (255, 255, 255)
            a = max(core, g * 0.85)
            if a <= 0.0:
                row += b"\x00\x00\x00\x00"
                continue
            # Colour of what shows: white core over the tinted glow (straight, not premultiplied).
            k = core / a if a > 0 else 0.0
            row += bytes(int(round(255 * k + c * (1 - k))) for c in rgb) + bytes([int(round(255 * a))])
        rows.append(row)
    return rows


def hash3(x, y, z, seed=0):
    h = (x * 73856093) ^ (y * 19349663) ^ (z * 83492791) ^ (seed * 2654435761)
    h &= 0xFFFFFFFF
    h ^= h >> 13
    h = (h * 0x5BD1E995) & 0xFFFFFFFF
    h ^= h >> 15
    return h / 4294967295.0


def value_noise(x, y, z, seed, period=None):
    xi, yi, zi = math.floor(x), math.floor(y), math.floor(z)
    fx, fy, fz = x - xi, y - yi, z - zi
    fx, fy, fz = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy), fz * fz * (3 - 2 * fz)

    def h(a, b, c):
        if period:
            a, b = a % period, b % period
        return hash3(a, b, c, seed)
    c00 = h(xi, yi, zi) + (h(xi + 1, yi, zi) - h(xi, yi, zi)) * fx
    c10 = h(xi, yi + 1, zi) + (h(xi + 1, yi + 1, zi) - h(xi, yi + 1, zi)) * fx
    c01 = h(xi, yi, zi + 1) + (h(xi + 1, yi, zi + 1) - h(xi, yi, zi + 1)) * fx
    c11 = h(xi, yi + 1, zi + 1) + (h(xi + 1, yi + 1, zi + 1) - h(xi, yi + 1, zi + 1)) * fx
    c0 = c00 + (c10 - c00) * fy
    c1 = c01 + (c11 - c01) * fy
    return c0 + (c1 - c0) * fz


def fbm(x, y, z, seed, octaves=4, period=None):
    total, amp, norm = 0.0, 1.0, 0.0
    for o in range(octaves):
        s = 2 ** o
        total += amp * value_noise(x * s, y * s, z * s, seed + o, period * s if period else None)
        norm += amp
        amp *= 0.5
    return total / norm


def flow_rows(size=256):
    """Slot 99: a tiling flow map, red and green around 128."""
    rows = []
    cells = 8
    for y in range(size):
        row = bytearray()
        for x in range(size):
            u, v = x * cells / size, y * cells / size
            r = fbm(u, v, 0.0, 11, 3, cells)
            g = fbm(u, v, 5.0, 23, 3, cells)
            row += bytes([int(255 * min(1.0, max(0.0, r))), int(255 * min(1.0, max(0.0, g))), 128, 255])
        rows.append(row)
    return rows


def face_direction(face, sc, tc):
    return [(1.0, -tc, -sc), (-1.0, -tc, sc), (sc, 1.0, tc), (sc, -1.0, -tc), (sc, -tc, 1.0), (-sc, -tc, -1.0)][face]


def smoothstep(a, b, x):
    t = min(1.0, max(0.0, (x - a) / (b - a)))
    return t * t * (3 - 2 * t)


def space_colour(d):
    x, y, z = d
    n = math.sqrt(x * x + y * y + z * z)
    x, y, z = x / n, y / n, z / n
    # Nebulae: two layers of noise, violet and teal, in a band around the sky.
    neb = fbm(x * 2.2 + 3.1, y * 2.2, z * 2.2 - 1.7, 101)
    hue = fbm(x * 1.3, y * 1.3 + 7.0, z * 1.3, 202)
    band = 0.55 + 0.45 * math.exp(-(y - 0.15 * x) ** 2 * 5.0)
    k = smoothstep(0.42, 0.82, neb) ** 1.6 * band * 0.55
    violet, teal = (0.42, 0.12, 0.55), (0.06, 0.34, 0.48)
    t = smoothstep(0.3, 0.7, hue)
    col = [0.008 + k * (violet[i] * (1 - t) + teal[i] * t) for i in range(3)]
    # Stars: at most one per cell of a grid over the direction, jittered, varied in size and colour.
    for scale, density, radius, gain in ((24.0, 0.35, 0.22, 1.0), (9.0, 0.12, 0.18, 1.6)):
        px, py, pz = x * scale, y * scale, z * scale
        cx, cy, cz = math.floor(px), math.floor(py), math.floor(pz)
        h = hash3(cx, cy, cz, int(scale))
        if h < density:
            sx = cx + 0.2 + 0.6 * hash3(cx, cy, cz, 7)
            sy = cy + 0.2 + 0.6 * hash3(cx, cy, cz, 8)
            sz = cz + 0.2 + 0.6 * hash3(cx, cy, cz, 9)
            dist = math.sqrt((px - sx) ** 2 + (py - sy) ** 2 + (pz - sz) ** 2)
            b = max(0.0, 1.0 - dist / radius) ** 2 * gain * (0.4 + 0.6 * h / density)
            warm = hash3(cx, cy, cz, 10)
            tint = (1.0, 0.85, 0.7) if warm < 0.3 else ((0.7, 0.85, 1.0) if warm > 0.7 else (1.0, 1.0, 1.0))
            col = [col[i] + b * tint[i] for i in range(3)]
    return col


def skybox_rows(face, size=128):
    rows = []
    for j in range(size):
        row = bytearray()
        tc = 2.0 * (j + 0.5) / size - 1.0
        for i in range(size):
            sc = 2.0 * (i + 0.5) / size - 1.0
            c = space_colour(face_direction(face, sc, tc))
            # Stored as sRGB-ish bytes: a gamma lifts the faint nebulae into view.
            row += bytes(int(round(255 * min(1.0, max(0.0, v)) ** (1 / 2.2))) for v in c) + b"\xff"
        rows.append(row)
    return rows


def main(argv):
    if len(argv) > 2 or (len(argv) == 2 and argv[1] in ("-h", "--help")):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    assets = argv[1] if len(argv) == 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets")
    gfx = os.path.join(assets, "zq2018", "gfx")
    sky = os.path.join(assets, "textures", "skybox_space")
    os.makedirs(gfx, exist_ok=True)
    os.makedirs(sky, exist_ok=True)
    for name, lines in OVERLAYS:
        write_png(os.path.join(gfx, name), overlay_rows(lines, name in LOWER_THIRD), 4)
    write_png(os.path.join(gfx, "flow99.png"), flow_rows(), 4)
    for face, name in enumerate(("rt", "lf", "up", "dn", "bk", "ft")):
        write_png(os.path.join(sky, name + ".png"), skybox_rows(face), 4)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
