#!/usr/bin/env python3
"""Writes the seed corpora of the reader fuzz targets into tests/fuzz/corpus/<target>/.

The seeds come from the bundled assets (tuning files, tracks, shaders, images) and from small files built
here in the forms the tests write (archives, PVR files, PNG images of each colour type, vars, timeline and
UI state lines of every kind and their edge cases), so that every fuzzer starts past its reader's first
checks. Rerun it after a format changes:  python3 tools/fuzz/make_seeds.py
With --check it writes nothing and fails when any fuzz target in tests/fuzz has no seeds; a committed corpus
that differs from what it would write (the bundled content moves on) is only reported, since old seeds are
still good seeds.
"""
import filecmp
import glob
import os
import shutil
import struct
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ASSETS = os.path.join(ROOT, "assets")
CORPUS = os.path.join(ROOT, "tests", "fuzz", "corpus")


def asset(name):
    with open(os.path.join(ASSETS, name), "rb") as f:
        return f.read()


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# The "demo.dat" archive: a 16-byte header ("DATA" and twelve zeros), one 280-byte record a file (more flag,
# name at 16 in 256 bytes, size at 272, absolute offset at 276, little-endian), then the data blocks.
def archive(files):
    out = b"DATA" + bytes(12)
    offset = 16 + 280 * len(files)
    records, blocks = b"", b""
    for i, (name, data) in enumerate(files):
        more = 1 if i + 1 < len(files) else 0
        field = name.encode()[:255].ljust(256, b"\0")
        records += struct.pack("<I12s", more, bytes(12)) + field + struct.pack("<II", len(data), offset)
        offset += len(data)
        blocks += data
    return out + records + blocks


# PVR version 3: a 52-byte header, metadata, then 4-bit-per-pixel levels (as the image tests write them).
def pvr(w, h, mips, meta, swapped=False):
    words = [0x03525650, 0, 3, 0, 0, 0, h, w, 1, 1, 1, mips, meta]
    out = struct.pack(">13I" if swapped else "<13I", *words) + b"\xab" * meta
    for level in range(mips or 1):
        size = w * h // 2 if level == 0 else (((w >> level) + 3) & ~3) * (((h >> level) + 3) & ~3) // 2
        out += bytes((level * 64 + i * 7) & 255 for i in range(size))
    return out


def png(w, h, colour, depth, rows, palette=None, trns=None, interlace=0):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, interlace))
    if palette:
        out += chunk(b"PLTE", palette)
    if trns:
        out += chunk(b"tRNS", trns)
    raw = b"".join(b"\0" + row for row in rows)
    return out + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


# The targets whose seeds this script writes; others keep seeds committed by their own writers.
OWN = ["fuzz_archive", "fuzz_camera_path", "fuzz_overlay_names", "fuzz_png", "fuzz_pvr", "fuzz_segments",
       "fuzz_shader_source", "fuzz_track", "fuzz_ui_state", "fuzz_vars"]


def write_all():
    for target in OWN:
        if os.path.isdir(os.path.join(CORPUS, target)):
            shutil.rmtree(os.path.join(CORPUS, target))

    # Vars files: the bundled ones, then each line form and the values the reader turns down or converts.
    put("fuzz_vars", "default.vars", asset("default.vars"))
    put("fuzz_vars", "default_distort.vars", asset("default_distort.vars"))
    put("fuzz_vars", "forms.vars", b"fx_idx 3\nnewvar 2.5\npost_tint 1 0.5 0 1\npost_tint a b\n"
        b"fx_text CUSTOM hello world\ncust CUSTOM text\nxCUSTOMy CUSTOM t\n:controller_a_sensitivity 0.25\n")
    put("fuzz_vars", "bad.vars", b"\nlonely\nfx_idx 1 2 3 4\nghost 1 2\nfx_idx abc\nfx_idx 0,75\n"
        b"fx_idx nan\nfx_idx -inf\nfx_idx 1e39\npost_tint 1 2 inf 4\nlast CUSTOM")
    put("fuzz_vars", "long.vars", b"fx_idx 3" + b" " * 247 + b"\r\nfx_idx 4" + b" " * 248 + b"\nfx_idx 5\r\n")

    # Timeline files: the bundled one, the older one-line-per-layer form, and broken blocks.
    put("fuzz_segments", "demo.segments", asset("demo.segments"))
    put("fuzz_segments", "legacy.segments", b"0:1:Glow:0.5 1 2 3\n0:1:Tonemap:1 1 1 1\n1:0:DOF:1 2 3 4\n"
        b"40:1:Blur\n2:1:Nothing\n")
    put("fuzz_segments", "broken.segments", b"VERSION:2\r\nSEGMENT:0\r\nNAME:intro\r\nLAYER:3.9\r\nNAME:Glow\r\n"
        b"ENABLED:1\r\nPARAMS:0,5 x 1e40\r\nLAYER_END\r\nLAYER:99\r\nLAYER_END\r\nSEGMENT:-1\r\nSEGMENT_END\r\n"
        b"SEGMENT:31\r\nLAYER:0\r\nNAME:Aberration\r\n")

    # UI state files: the bundled one, each kind of line, and the 255-character edges.
    put("fuzz_ui_state", "ui_state.ini", asset("ui_state.ini"))
    put("fuzz_ui_state", "kinds.ini", b"CVAR:fx_idx 0\nCVAR:fx_gtime 1\nGROUP:post 1\nUI:filter word\nUI:other x\n"
        b"CVAR:noval\nCVAR:big 99999999999\nother line\n\n")
    name = b"n" * (255 - 7)
    put("fuzz_ui_state", "long.ini", b"CVAR:" + name + b" 7\r\nCVAR:" + b"x" * 260 + b" CVAR:tail 1\nCVAR:ok 1")

    # Sync tracks: the bundled ones (key count, then row, value and interpolation of each key).
    for entry in sorted(os.listdir(ASSETS)):
        if entry.endswith(".track"):
            put("fuzz_track", entry, asset(entry))
    keys = [(0, 0.0, 0), (10, 1.0, 1), (20, -2.5, 2), (30, 4.0, 3), (30, 5.0, 0)]
    put("fuzz_track", "interpolations.track",
        struct.pack("<I", len(keys)) + b"".join(struct.pack("<IfB", r, v, i) for r, v, i in keys))

    # Shader sources: a main file, 0xFF, then the include file it names ("i").
    main_shader = asset("shaders/fxaa/fxaa.fsh")
    put("fuzz_shader_source", "fxaa.fsh", main_shader)
    put("fuzz_shader_source", "with_include",
        b"#version 450\n#include <i>\nuniform float a = 1.0;\nuniform vec4 b;\n" + main_shader + b"\xff"
        + asset("shaders/deferred/light_common.glsl"))
    put("fuzz_shader_source", "nested", b"#include \"i\"\nuniform sampler2D t; // bind:x/y\n\xff#include <i>\n")

    # Archives: the bundled tuning files packed, an empty name list, and a record that runs past the end.
    files = [("default.vars", asset("default.vars")), ("Textures/Font1.png", asset("textures/font1.png")),
             ("progdir:ui_state.ini", asset("ui_state.ini"))]
    put("fuzz_archive", "demo.dat", archive(files))
    put("fuzz_archive", "one.dat", archive([("a", b"0123456789")]))
    cut = archive([("a", b"x" * 40), ("b", b"y" * 8)])
    put("fuzz_archive", "cut.dat", cut[:-4])  # the last entry runs past the end

    # Camera paths: three bundled ones, then the line forms the reader turns down or converts (wrong token
    # counts, double spaces, CRLF, values that are not numbers or overflow, a line past the 511-byte cut).
    for name in ("default", "distort1", "tunnel4"):
        put("fuzz_camera_path", name, asset("recorder_motions/" + name))
    put("fuzz_camera_path", "forms", b"1 2 3\r\n0 0 1\r\n0 1 0\r\n4  5 6\n1 2\n0 1 0 0\nnan inf -inf\n"
        b"1e39 -1e39 3.4e38\n0 0 0\n-3.4e38 3.4e38 1e-45\n1e-40 0 0\n")
    put("fuzz_camera_path", "long", b"1 2 3\n" + b"9" * 600 + b" 1 2\n0 1 0\n2 2 2\n0 0 1")
    put("fuzz_camera_path", "one_line", b"5 5 5")
    # Up and forward so small (or large) that their squares leave the float range: the pose keeps unit vectors.
    put("fuzz_camera_path", "tiny_vectors", b"1 2 3\n1e-40 0 0\n0 3e38 0\n4 5 6\n0 0 1e-30\n0 1e25 0\n")
    put("fuzz_camera_path", "negative_zero", b"0 -0 1\n0 0 1\n0 1 0\n2 -0.0000 2\n0 0 1\n0 1 0\n")
    put("fuzz_camera_path", "tiny_found", b"1 2 3\r\n0 0 1\r\n0 1 0\r\n4  5 6\n1 2\n0 1 0 0\nnan i4e38 1e-45\n"
        b"1e-40 0 0\n")

    # Overlay names: file names as the loader meets them (the input up to its first zero byte is the name),
    # then archives with entries in, beside and below the overlay folder.
    for i, name in enumerate([b"title01.png", b"a1b2c", b"x9.png", b"no_digits.png", b"zq2018/gfx/end08.png",
                              b"zq2018/gfx\\flow99.png", b"zq2018/gfxx/a1", b"zq2018/gfx/", b"zq2018/gfx/sub/a1.png",
                              b"zq2018/gfx"]):
        put("fuzz_overlay_names", "name%d" % i, name)
    overlays = [("zq2018/gfx/title01.png", b"\x89PNG"), ("zq2018/gfx/credits02.png", b"x"),
                ("zq2018/gfx\\greets07.png", b"y"), ("zq2018/gfx/sub/end08.png", b"z"), ("zq2018/gfx", b""),
                ("zq2018/gfxother/a3.png", b"w"), ("default.vars", b"fx_idx 0\n"), ("zq2018/gfx/nodigits.png", b"v")]
    put("fuzz_overlay_names", "overlays.dat", archive(overlays))
    put("fuzz_overlay_names", "one.dat", archive([("zq2018/gfx/flow99.png", b"0123")]))

    # PVR files in both byte orders, with metadata and mip levels.
    put("fuzz_pvr", "16x16.pvr", pvr(16, 16, 3, 8))
    put("fuzz_pvr", "swapped.pvr", pvr(8, 4, 1, 0, swapped=True))
    put("fuzz_pvr", "mips.pvr", pvr(32, 8, 6, 4))

    # PNG images: the bundled font and one of each colour type (the last byte picks the destination type).
    put("fuzz_png", "font1.png", asset("textures/font1.png"))
    put("fuzz_png", "gray.png", png(3, 2, 0, 8, [b"\x00\x80\xff", b"\x10\x20\x30"]))
    put("fuzz_png", "rgb16.png", png(2, 2, 2, 16, [bytes(range(12)), bytes(range(12, 24))]))
    put("fuzz_png", "palette.png", png(4, 1, 3, 2, [b"\x1b"], palette=b"\xff\x00\x00\x00\xff\x00\x00\x00\xff",
                                       trns=b"\x80"))
    put("fuzz_png", "rgba.png", png(3, 3, 6, 8, [bytes(range(i, i + 12)) for i in range(3)]))
    put("fuzz_png", "gray_alpha.png", png(2, 1, 4, 8, [b"\x10\x20\x30\x40"]))


def same_tree(a, b):
    compare = filecmp.dircmp(a, b)
    if compare.left_only or compare.right_only or compare.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(a, b, compare.common_files, shallow=False)
    return not mismatch and not errors and all(same_tree(os.path.join(a, d), os.path.join(b, d))
                                               for d in compare.common_dirs)


def check():
    global CORPUS
    committed = CORPUS
    ok = True
    for source in sorted(glob.glob(os.path.join(ROOT, "tests", "fuzz", "fuzz_*.cpp"))):
        target = os.path.splitext(os.path.basename(source))[0]
        folder = os.path.join(committed, target)
        if not os.path.isdir(folder) or not os.listdir(folder):
            print("no seeds for %s in %s" % (target, folder))
            ok = False
    with tempfile.TemporaryDirectory() as scratch:
        CORPUS = os.path.join(scratch, "corpus")
        write_all()
        for target in OWN:
            theirs = os.path.join(committed, target)
            if not os.path.isdir(theirs) or not same_tree(os.path.join(CORPUS, target), theirs):
                print("note: tests/fuzz/corpus/%s differs from what tools/fuzz/make_seeds.py writes now" % target)
    return 0 if ok else 1


def main():
    if "--check" in sys.argv[1:]:
        return check()
    write_all()
    return 0


if __name__ == "__main__":
    sys.exit(main())
