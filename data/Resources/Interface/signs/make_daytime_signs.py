#!/usr/bin/env python3
"""Draws the world-map HUD's four time-of-day signs (128 x 64, a sky band
with the sun or the moon over a dark hill line); each is written as a 32-bit
TGA and turned into the engine's ".t" file by "zptool texture make-t"
(A8R8G8B8, one level):
- sign_morning.t: pale blue sky, a low yellow sun on the left;
- sign_afternoon.t: deep blue sky, a high white-yellow sun in the middle;
- sign_evening.t: orange to violet sky, a red sun low on the right;
- sign_night.t: dark blue sky with stars and a pale moon.

Usage: make_daytime_signs.py [ZPTOOL]
"""
import math
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "Gui"))
from make_gui import ROOT, make_t  # noqa: E402


def sign(top, bottom, body, body_colour, stars=False):
    def texel(x, y):
        if x < 2 or y < 2 or x > 125 or y > 61:
            return (230, 220, 180, 255)
        if y > 48 + 5 * math.sin(x / 14.0):
            return (40, 60, 35, 255)
        if math.hypot(x - body[0], y - body[1]) < body[2]:
            return body_colour + (255,)
        if stars and (x * 37 + y * 91) % 97 == 0:
            return (240, 240, 255, 255)
        t = y / 63.0
        return tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)) + (255,)
    return texel


SIGNS = [
    ("sign_morning", sign((150, 190, 230), (240, 220, 170), (28, 40, 9), (250, 220, 80))),
    ("sign_afternoon", sign((40, 90, 200), (120, 170, 230), (64, 18, 10), (255, 250, 200))),
    ("sign_evening", sign((90, 50, 120), (240, 130, 50), (100, 42, 10), (220, 60, 40))),
    ("sign_night", sign((10, 15, 40), (30, 40, 80), (96, 16, 8), (220, 220, 200), stars=True)),
]


def main():
    zptool = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "tools", "zptool", "zptool")
    with tempfile.TemporaryDirectory() as work:
        for name, texel in SIGNS:
            make_t(zptool, work, HERE, name, 128, 64, texel)


if __name__ == "__main__":
    main()
