#!/usr/bin/env python3
"""Draws the battle HUD's sample pictures: each is written as a 32-bit TGA and
turned into the engine's ".t" file by "zptool texture make-t" (A8R8G8B8, one
level).

- units_divider.t: the line between the acting unit's panel and the queue
  behind it, a gold bar fading out at both ends (64 x 256; the HUD draws it
  32 texels wide around its middle);
- bottom_panel_right_side_alive.t: the pane switch while the fallen units are
  shown, a green field with a light upward arrow (the living units) (64 x 128);
- bottom_panel_right_side_dead.t: the pane switch while the living units are
  shown, a dark red field with a grey cross (the fallen units) (64 x 128).

Usage: make_arena.py [ZPTOOL]
"""

import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", "..", ".."))


def write_tga(path, width, height, texel):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    body = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b, a = texel(x, y)
            body += bytes((b, g, r, a))
    with open(path, "wb") as out:
        out.write(header + body)


def clamp(v):
    return max(0, min(255, int(v)))


def divider(x, y):
    # A 6-texel bar in the middle, fading out towards the top and bottom.
    across = abs(x - 31.5)
    fade = min(1.0, min(y, 255 - y) / 48.0)
    if across > 3.5:
        return (0, 0, 0, 0)
    light = 1.0 - across / 4.0
    return (clamp(200 + 55 * light), clamp(160 + 60 * light), clamp(60 * light), clamp(230 * fade))


def rim(x, y, width, height):
    return x < 3 or y < 3 or x >= width - 3 or y >= height - 3


def alive(x, y):
    if rim(x, y, 64, 128):
        return (220, 220, 180, 255)
    # An arrow pointing up in the upper half.
    cx = abs(x - 31.5)
    if 24 <= y < 56 and cx <= (y - 24) * 0.6:
        return (240, 250, 220, 255)
    if 56 <= y < 96 and cx <= 6:
        return (240, 250, 220, 255)
    return (40, clamp(110 + y * 0.4), 50, 255)


def dead(x, y):
    if rim(x, y, 64, 128):
        return (200, 180, 180, 255)
    # A cross in the middle.
    dx, dy = x - 31.5, y - 63.5
    if abs(dx) <= 20 and abs(dy) <= 20 and (abs(dx - dy) <= 4 or abs(dx + dy) <= 4):
        return (170, 170, 170, 255)
    return (clamp(90 + y * 0.3), 30, 30, 255)


PICTURES = (
    ("units_divider", 64, 256, divider),
    ("bottom_panel_right_side_alive", 64, 128, alive),
    ("bottom_panel_right_side_dead", 64, 128, dead),
)


def main():
    zptool = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "tools", "zptool", "zptool")
    with tempfile.TemporaryDirectory() as work:
        for name, width, height, texel in PICTURES:
            tga = os.path.join(work, name + ".tga")
            write_tga(tga, width, height, texel)
            subprocess.run([zptool, "texture", "make-t", os.path.join(HERE, name + ".t"), tga, "--format", "5",
                            "--no-mips"], check=True, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
