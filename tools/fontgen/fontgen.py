#!/usr/bin/env python3
"""fontgen.py - writes the bitmap-font sheet textures/font1.png from the pixel font drawn below.

Usage: python3 tools/fontgen/fontgen.py [OUTPUT.png]   (default: assets/textures/font1.png)

The sheet is 160 x 256, a 16 x 16 grid of 10 x 16 cells; character c sits in column c % 16 and row c // 16
of the upright sheet. The font code samples cell c at texture offset ((c % 16) / 16, (15 - c // 16) / 16)
with t = 0 at the first row of the file and the glyph's top at the larger t, so the finished sheet is
stored turned upside down. Glyphs are 5 x 7 designs drawn bold (each pixel doubled to the right) and
twice as tall: 6 x 14 pixels at (2, 1) in the cell. White on black, one 8-bit grey channel.
"""
import struct
import sys
import zlib

CELL_W, CELL_H = 10, 16
SHEET_W, SHEET_H = 16 * CELL_W, 16 * CELL_H

# Rows top to bottom, 5 bits each, 16 = the leftmost column.
GLYPHS = {
    ' ': (0, 0, 0, 0, 0, 0, 0), '!': (4, 4, 4, 4, 4, 0, 4), '"': (10, 10, 0, 0, 0, 0, 0),
    '#': (0, 10, 31, 10, 31, 10, 0), '$': (4, 15, 20, 14, 5, 30, 4), '%': (24, 25, 2, 4, 8, 19, 3),
    '&': (12, 18, 20, 8, 21, 18, 13), "'": (4, 4, 0, 0, 0, 0, 0), '(': (2, 4, 8, 8, 8, 4, 2),
    ')': (8, 4, 2, 2, 2, 4, 8), '*': (0, 4, 21, 14, 21, 4, 0), '+': (0, 4, 4, 31, 4, 4, 0),
    ',': (0, 0, 0, 0, 12, 4, 8), '-': (0, 0, 0, 31, 0, 0, 0), '.': (0, 0, 0, 0, 0, 12, 12),
    '/': (0, 1, 2, 4, 8, 16, 0), '0': (14, 17, 19, 21, 25, 17, 14), '1': (4, 12, 4, 4, 4, 4, 14),
    '2': (14, 17, 1, 2, 4, 8, 31), '3': (31, 2, 4, 2, 1, 17, 14), '4': (2, 6, 10, 18, 31, 2, 2),
    '5': (31, 16, 30, 1, 1, 17, 14), '6': (6, 8, 16, 30, 17, 17, 14), '7': (31, 1, 2, 4, 8, 8, 8),
    '8': (14, 17, 17, 14, 17, 17, 14), '9': (14, 17, 17, 15, 1, 2, 12), ':': (0, 12, 12, 0, 12, 12, 0),
    ';': (0, 12, 12, 0, 12, 4, 8), '<': (2, 4, 8, 16, 8, 4, 2), '=': (0, 0, 31, 0, 31, 0, 0),
    '>': (8, 4, 2, 1, 2, 4, 8), '?': (14, 17, 1, 2, 4, 0, 4), '@': (14, 17, 1, 13, 21, 21, 14),
    'A': (14, 17, 17, 31, 17, 17, 17), 'B': (30, 17, 17, 30, 17, 17, 30), 'C': (14, 17, 16, 16, 16, 17, 14),
    'D': (28, 18, 17, 17, 17, 18, 28), 'E': (31, 16, 16, 30, 16, 16, 31), 'F': (31, 16, 16, 30, 16, 16, 16),
    'G': (14, 17, 16, 23, 17, 17, 15), 'H': (17, 17, 17, 31, 17, 17, 17), 'I': (14, 4, 4, 4, 4, 4, 14),
    'J': (7, 2, 2, 2, 2, 18, 12), 'K': (17, 18, 20, 24, 20, 18, 17), 'L': (16, 16, 16, 16, 16, 16, 31),
    'M': (17, 27, 21, 21, 17, 17, 17), 'N': (17, 17, 25, 21, 19, 17, 17), 'O': (14, 17, 17, 17, 17, 17, 14),
    'P': (30, 17, 17, 30, 16, 16, 16), 'Q': (14, 17, 17, 17, 21, 18, 13), 'R': (30, 17, 17, 30, 20, 18, 17),
    'S': (15, 16, 16, 14, 1, 1, 30), 'T': (31, 4, 4, 4, 4, 4, 4), 'U': (17, 17, 17, 17, 17, 17, 14),
    'V': (17, 17, 17, 17, 17, 10, 4), 'W': (17, 17, 17, 21, 21, 21, 10), 'X': (17, 17, 10, 4, 10, 17, 17),
    'Y': (17, 17, 17, 10, 4, 4, 4), 'Z': (31, 1, 2, 4, 8, 16, 31), '[': (14, 8, 8, 8, 8, 8, 14),
    '\\': (0, 16, 8, 4, 2, 1, 0), ']': (14, 2, 2, 2, 2, 2, 14), '^': (4, 10, 17, 0, 0, 0, 0),
    '_': (0, 0, 0, 0, 0, 0, 31), '`': (8, 4, 2, 0, 0, 0, 0), 'a': (0, 0, 14, 1, 15, 17, 15),
    'b': (16, 16, 22, 25, 17, 17, 30), 'c': (0, 0, 14, 16, 16, 17, 14), 'd': (1, 1, 13, 19, 17, 17, 15),
    'e': (0, 0, 14, 17, 31, 16, 14), 'f': (6, 9, 8, 28, 8, 8, 8), 'g': (0, 15, 17, 17, 15, 1, 14),
    'h': (16, 16, 22, 25, 17, 17, 17), 'i': (4, 0, 12, 4, 4, 4, 14), 'j': (2, 0, 6, 2, 2, 18, 12),
    'k': (16, 16, 18, 20, 24, 20, 18), 'l': (12, 4, 4, 4, 4, 4, 14), 'm': (0, 0, 26, 21, 21, 17, 17),
    'n': (0, 0, 22, 25, 17, 17, 17), 'o': (0, 0, 14, 17, 17, 17, 14), 'p': (0, 0, 30, 17, 30, 16, 16),
    'q': (0, 0, 13, 19, 15, 1, 1), 'r': (0, 0, 22, 25, 16, 16, 16), 's': (0, 0, 14, 16, 14, 1, 30),
    't': (8, 8, 28, 8, 8, 9, 6), 'u': (0, 0, 17, 17, 17, 19, 13), 'v': (0, 0, 17, 17, 17, 10, 4),
    'w': (0, 0, 17, 17, 21, 21, 10), 'x': (0, 0, 17, 10, 4, 10, 17), 'y': (0, 0, 17, 17, 15, 1, 14),
    'z': (0, 0, 31, 2, 4, 8, 31), '{': (2, 4, 4, 8, 4, 4, 2), '|': (4, 4, 4, 4, 4, 4, 4),
    '}': (8, 4, 4, 2, 4, 4, 8), '~': (0, 0, 8, 21, 2, 0, 0),
}
GLYPH_X, GLYPH_Y = 2, 1


def draw_sheet():
    """The upright sheet as rows of grey bytes."""
    rows = [bytearray(SHEET_W) for _ in range(SHEET_H)]
    for ch, bits in GLYPHS.items():
        code = ord(ch)
        x0 = (code % 16) * CELL_W + GLYPH_X
        y0 = (code // 16) * CELL_H + GLYPH_Y
        for r, row_bits in enumerate(bits):
            for col in range(5):
                if row_bits & (16 >> col):
                    for dy in range(2):
                        for dx in range(2):
                            rows[y0 + 2 * r + dy][x0 + col + dx] = 255
    return rows


def write_png(path, rows, channels=1):
    """Writes 8-bit rows (top first) as grey (channels 1) or RGBA (channels 4) pixels."""
    def chunk(tag, data):
        body = tag + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

    raw = b''.join(b'\x00' + bytes(row) for row in rows)
    colour_type = {1: 0, 4: 6}[channels]
    header = struct.pack('>IIBBBBB', len(rows[0]) // channels, len(rows), 8, colour_type, 0, 0, 0)
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9)) +
                  chunk(b'IEND', b''))


def main(argv):
    if len(argv) > 2 or (len(argv) == 2 and argv[1] in ('-h', '--help')):
        print(__doc__.strip().splitlines()[2])
        return 1
    path = argv[1] if len(argv) == 2 else 'assets/textures/font1.png'
    write_png(path, list(reversed(draw_sheet())))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
