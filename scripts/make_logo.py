#!/usr/bin/env python3
"""Writes data/logo.bmp, the splash: a row of hexes over a dusk gradient,
as an 8-bit palette BMP (bottom-up rows, each padded to 4 bytes)."""
import math
import struct
import sys

WIDTH, HEIGHT = 256, 96


def palette():
    colours = []
    for i in range(192):  # gradient: deep blue to amber
        t = i / 191
        colours.append((int(20 + 200 * t), int(24 + 110 * t * t), int(60 + 20 * (1 - t))))
    for i in range(64):  # hex outlines: pale gold
        t = i / 63
        colours.append((int(200 + 55 * t), int(180 + 60 * t), int(110 + 60 * t)))
    return colours


def inside_hex(x, y, cx, cy, r):
    dx, dy = abs(x - cx), abs(y - cy)
    h = r * math.sqrt(3) / 2
    return dy <= h and dx <= r - dy / math.sqrt(3)


def pixel(x, y):
    r = 14
    for column in range(9):
        cx = 20 + column * r * 1.5 * 1.3
        cy = HEIGHT / 2 + (r * 0.9 if column % 2 else -r * 0.9)
        if inside_hex(x, y, cx, cy, r) and not inside_hex(x, y, cx, cy, r - 2):
            return 192 + (column * 7) % 64
    return min(191, int(191 * y / (HEIGHT - 1)))


def main(path):
    rows = []
    stride = (WIDTH + 3) & ~3
    for y in range(HEIGHT - 1, -1, -1):
        row = bytes(pixel(x, y) for x in range(WIDTH))
        rows.append(row + b"\0" * (stride - WIDTH))
    pixels = b"".join(rows)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette())
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    with open(path, "wb") as out:
        out.write(header + info + table + pixels)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "data/logo.bmp")
