#!/usr/bin/env python3
"""Writes the tile terrain's brush and stamp images (run-length TGA files)
into data/Resources/Maps/Terrain/: four 512 x 512 ground brushes and two
stamp images authored for a 1024-texel detail texture.

    python3 data/Sources/Terrain/make_tile_images.py [OUTDIR]
"""
import os
import struct
import sys


def rle_tga(path, width, height, pixels, bpp):
    """pixels: rows from the top, each texel (b, g, r[, a])."""
    out = bytearray(struct.pack('<BBBHHBHHHHBB', 0, 0, 10, 0, 0, 0, 0, 0, width, height, bpp,
                                0x20 | (8 if bpp == 32 else 0)))
    size = bpp // 8
    for row in pixels:
        x = 0
        while x < width:
            run = 1
            while x + run < width and run < 128 and row[x + run] == row[x]:
                run += 1
            if run > 1:
                out.append(0x80 | (run - 1))
                out += bytes(row[x][:size])
                x += run
                continue
            start = x
            while x < width and x - start < 128 and (x + 1 >= width or row[x + 1] != row[x]):
                x += 1
            out.append(x - start - 1)
            for t in row[start:x]:
                out += bytes(t[:size])
    with open(path, 'wb') as f:
        f.write(out)


def hashed(x, y, seed):
    h = (x * 374761393 + y * 668265263 + seed * 144665) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return (h ^ (h >> 16)) & 0xFF


def ground(base, shades, block, seed):
    """512 x 512 blocks of block x block texels, each one of the shades."""
    rows = []
    for y in range(512):
        row = []
        for x in range(512):
            k = hashed(x // block, y // block, seed) % len(shades)
            d = shades[k]
            row.append((max(0, min(255, base[2] + d)), max(0, min(255, base[1] + d)),
                        max(0, min(255, base[0] + d))))
        rows.append(row)
    return rows


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', '..', 'Resources', 'Maps', 'Terrain')
    # Colours as (r, g, b); shades are offsets added to all three channels.
    rle_tga(os.path.join(out, 'tile_grass.tga'), 512, 512, ground((70, 128, 48), (-18, -6, 0, 10), 16, 1), 24)
    rle_tga(os.path.join(out, 'tile_sand.tga'), 512, 512, ground((196, 170, 112), (-12, 0, 8), 32, 2), 24)
    rle_tga(os.path.join(out, 'tile_rock.tga'), 512, 512, ground((112, 108, 104), (-24, -8, 0, 14), 8, 3), 24)
    rle_tga(os.path.join(out, 'tile_snow.tga'), 512, 512, ground((206, 214, 226), (-10, 0, 6), 32, 4), 24)
    # A dark round scorch mark, alpha falling off to the rim (32-bit).
    scorch = []
    for y in range(128):
        row = []
        for x in range(128):
            dx, dy = (x - 63.5) / 64.0, (y - 63.5) / 64.0
            r2 = dx * dx + dy * dy
            a = 0 if r2 >= 1.0 else int(min(255, (1.0 - r2) * 400)) // 16 * 16
            a = min(a, 240)
            row.append((20, 24, 30, a))
        scorch.append(row)
    rle_tga(os.path.join(out, 'tile_scorch.tga'), 128, 128, scorch, 32)
    # Paving slabs, an L of light slabs in one corner so that a flip shows (24-bit).
    slabs = []
    for y in range(128):
        row = []
        for x in range(64):
            edge = x % 32 in (0, 31) or y % 32 in (0, 31)
            mark = (x < 32 and y < 64) or (y < 32)
            c = (60, 60, 64) if edge else ((150, 150, 156) if mark else (104, 106, 112))
            row.append(c)
        slabs.append(row)
    rle_tga(os.path.join(out, 'tile_slabs.tga'), 64, 128, slabs, 24)


if __name__ == '__main__':
    main()
