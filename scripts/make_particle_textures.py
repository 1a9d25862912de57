#!/usr/bin/env python3
"""Writes the particle sample textures under data/Resources/FX/Particles:
soft round sprites and a 4 x 2 flame atlas, uncompressed 32-bit TGA."""
import math
import os
import struct
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "Resources", "FX", "Particles")


def write_tga(path, width, height, pixel):
    rows = []
    # Bottom row first (descriptor 8: eight alpha bits, lower-left origin).
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b, a = (max(0, min(255, int(round(c)))) for c in pixel(x, y))
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    with open(path, "wb") as f:
        f.write(header + b"".join(rows))


def blob(x, y, cx, cy, radius):
    d = math.hypot(x + 0.5 - cx, y + 0.5 - cy) / radius
    return max(0.0, 1.0 - d) ** 1.5


def fire(x, y):
    # Frame k of 8 (4 columns, 2 rows): a flame that grows, then shrinks and reddens.
    column, row = x // 32, y // 32
    k = row * 4 + column
    lx, ly = x % 32, y % 32
    radius = 8 + 6 * math.sin(math.pi * (k + 0.5) / 8)
    v = blob(lx, ly * 0.8 + 4, 16, 16, radius)
    heat = 1.0 - k / 8.0
    # Colour stays full where the alpha fades, so blended edges do not darken.
    return (255, 90 + 150 * heat, 40 * heat, 255 * v)


def spark(x, y):
    v = blob(x, y, 16, 16, 14)
    core = blob(x, y, 16, 16, 5)
    return (255 * v, (200 * v + 55 * core), (90 * v + 165 * core), 255 * v)


def smoke(x, y):
    v = blob(x, y, 16, 16, 16) ** 0.7
    return (150, 150, 160, 200 * v)


def dust(x, y):
    v = blob(x, y, 16, 16, 15)
    return (200, 170, 120, 230 * v)


def main():
    os.makedirs(OUT, exist_ok=True)
    write_tga(os.path.join(OUT, "fire_atlas.tga"), 128, 64, fire)
    write_tga(os.path.join(OUT, "spark.tga"), 32, 32, spark)
    write_tga(os.path.join(OUT, "smoke.tga"), 32, 32, smoke)
    write_tga(os.path.join(OUT, "dust.tga"), 32, 32, dust)
    return 0


if __name__ == "__main__":
    sys.exit(main())
