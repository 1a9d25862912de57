#!/usr/bin/env python3
"""Writes the stamp atlases listed in stamp_atlases.txt (beside this file)
into data/Resources/Maps/Terrain/ or OUTDIR: raw 16-bit height atlases and
32-bit TGA lightmap and material-mask atlases of 4 x 4 tiles. The raw
atlases are 8 MiB each and are not kept in git.

    python3 data/Sources/Terrain/make_stamp_atlases.py [--missing] [OUTDIR]

With --missing only the atlases not yet written are made.
"""
import math
import os
import struct
import sys

# Atlas tile (column, row) of each tile code, and the code of each corner
# pattern c0 c1 c2 c3 (c0 the highest bit): the stamp tool's tables.
TILE_OF_CODE = [(1, 1), (0, 0), (1, 0), (3, 0), (3, 1), (3, 3), (1, 3), (0, 3),
                (0, 1), (3, 2), (0, 2), (2, 3), (2, 0), (2, 2), (2, 1), (1, 2)]
CODE_OF_PATTERN = [255, 9, 5, 15, 3, 14, 7, 13, 4, 6, 8, 10, 2, 12, 1, 0]


def corners_of_tile(column, row):
    """The corner weights (c0, c1, c2, c3) of an atlas tile; none for the
    tile no pattern uses."""
    code = TILE_OF_CODE.index((column, row))
    if code not in CODE_OF_PATTERN:
        return (0, 0, 0, 0)
    p = CODE_OF_PATTERN.index(code)
    return ((p >> 3) & 1, (p >> 2) & 1, (p >> 1) & 1, p & 1)


def shape_rows(size, ridges):
    """Yields, row by row, the shape (0 .. 1) of every texel of the atlas."""
    tile = size // 4
    us = [(x + 0.5) / tile for x in range(tile)]
    for y in range(size):
        row_tile = y // tile
        v = ((y % tile) + 0.5) / tile
        out = []
        for column in range(4):
            c0, c1, c2, c3 = corners_of_tile(column, row_tile)
            top = (c0, c1 - c0)
            bottom = (c2, c3 - c2)
            ripple_v = math.sin(math.pi * ridges * v) if ridges else 0.0
            for u in us:
                b = (top[0] + top[1] * u) * (1 - v) + (bottom[0] + bottom[1] * u) * v
                s = b * b * (3 - 2 * b)
                if ridges:
                    s *= 0.8 + 0.2 * math.sin(math.pi * ridges * u) * ripple_v
                out.append(s)
        yield out


def write_heights(path, size, zero, peak, ridges):
    with open(path, 'wb') as f:
        for row in shape_rows(size, ridges):
            f.write(struct.pack('<%dH' % size,
                                *[min(65535, max(0, int((zero + peak * s) * 65535))) for s in row]))


def tga_header(width, height, kind):
    return struct.pack('<BBBHHBHHHHBB', 0, 0, kind, 0, 0, 0, 0, 0, width, height, 32, 0x28)


def write_lightmap(path, size, dark):
    out = bytearray(tga_header(size, size, 2))
    for row in shape_rows(size, 0):
        for s in row:
            out += bytes((int(255 + (dark[2] - 255) * s), int(255 + (dark[1] - 255) * s),
                          int(255 + (dark[0] - 255) * s), 255))
    with open(path, 'wb') as f:
        f.write(out)


# Material colours (b, g, r, a) by shape: the rock.stamp materials.
def mask_colour(s):
    if s > 0.5:
        return (128, 128, 128, 255)
    if s > 0.1:
        return (64, 160, 96, 255)
    return (0, 0, 0, 0)


def write_mask(path, size):
    out = bytearray(tga_header(size, size, 10))
    for row in shape_rows(size, 0):
        texels = [mask_colour(s) for s in row]
        x = 0
        while x < size:
            run = 1
            while x + run < size and run < 128 and texels[x + run] == texels[x]:
                run += 1
            if run > 1:
                out.append(0x80 | (run - 1))
                out += bytes(texels[x])
                x += run
                continue
            start = x
            while x < size and x - start < 128 and (x + 1 >= size or texels[x + 1] != texels[x]):
                x += 1
            out.append(x - start - 1)
            for t in texels[start:x]:
                out += bytes(t)
    with open(path, 'wb') as f:
        f.write(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    args = sys.argv[1:]
    missing = '--missing' in args
    args = [a for a in args if a != '--missing']
    out = args[0] if args else os.path.join(here, '..', '..', 'Resources', 'Maps', 'Terrain')
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(here, 'stamp_atlases.txt')) as listing:
        for number, line in enumerate(listing, 1):
            words = line.split()
            if not words or words[0].startswith('#'):
                continue
            path = os.path.join(out, words[1])
            size = int(words[2])
            if missing and os.path.exists(path):
                continue
            if words[0] == 'heights' and len(words) == 7:
                write_heights(path, size, float(words[3]), float(words[4]), int(words[5]))
            elif words[0] == 'lightmap' and len(words) == 6:
                write_lightmap(path, size, (int(words[3]), int(words[4]), int(words[5])))
            elif words[0] == 'mask' and len(words) == 3:
                write_mask(path, size)
            else:
                sys.exit('stamp_atlases.txt(%d): bad line' % number)


if __name__ == '__main__':
    main()
