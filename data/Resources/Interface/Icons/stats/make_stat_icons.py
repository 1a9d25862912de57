#!/usr/bin/env python3
"""Draws the icons of the 36 unit stats, one "<stat>.t" each in this folder
(32 x 32, A8R8G8B8, one level), as the unit card's stat reference shows
them beside each value. Each is written as a 32-bit TGA and turned into the
engine's ".t" file by "zptool texture make-t".

- the five primary stats (str, spd, dex, agi, vit): a filled disc in their
  own colour with a light rim;
- the derived stats (def .. zone_radius): a diamond in a colour of its own
  on a dark square;
- the ten resistances (res_earth .. res_blunt): a shield in the colour of
  its element.

Usage: make_stat_icons.py [ZPTOOL [OUT_DIR]]
"""
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "..", "Gui"))
from make_gui import ROOT, make_t  # noqa: E402

SIZE = 32
C = (SIZE - 1) / 2.0

PRIMARY = {
    "str": (200, 60, 50),
    "spd": (240, 200, 60),
    "dex": (70, 180, 90),
    "agi": (80, 170, 220),
    "vit": (210, 90, 170),
}

DERIVED = [
    "def", "res", "hp", "dmg", "crit", "flee", "ini", "mov", "movwm", "ap", "up", "cover",
    "leadership", "viewradius", "reserve", "recovery", "vampire", "discount", "bonusexp",
    "atck_range", "zone_radius",
]

ELEMENTS = {
    "res_earth": (150, 110, 60),
    "res_air": (190, 220, 240),
    "res_water": (60, 110, 220),
    "res_fire": (230, 90, 30),
    "res_death": (110, 70, 140),
    "res_mind": (200, 120, 220),
    "res_divine": (250, 230, 150),
    "res_slash": (190, 190, 200),
    "res_pierce": (150, 160, 170),
    "res_blunt": (120, 120, 110),
}


def disc(colour):
    def texel(x, y):
        d = ((x - C) ** 2 + (y - C) ** 2) ** 0.5
        if d > 14:
            return (0, 0, 0, 0)
        if d > 11.5:
            return (235, 235, 220, 255)
        return colour + (255,)
    return texel


def diamond(colour):
    def texel(x, y):
        d = abs(x - C) + abs(y - C)
        if d <= 11:
            return colour + (255,)
        if d <= 13.5:
            return (235, 235, 220, 255)
        return (30, 36, 48, 255)
    return texel


def shield(colour):
    def texel(x, y):
        if y < 3 or y > 29:
            return (0, 0, 0, 0)
        half = 12 if y < 16 else max(0, 12 - (y - 16))
        inside = abs(x - C) <= half
        if not inside:
            return (0, 0, 0, 0)
        if abs(x - C) > half - 2 or y < 5:
            return (235, 235, 220, 255)
        return colour + (255,)
    return texel


def derived_colour(i):
    """A colour of its own for each derived stat, spread round the hues."""
    h = (i * 0.61803) % 1.0
    k = int(h * 6)
    f = h * 6 - k
    v, lo = 220, 70
    up = int(lo + (v - lo) * f)
    down = int(v - (v - lo) * f)
    return [(v, up, lo), (down, v, lo), (lo, v, up), (lo, down, v), (up, lo, v), (v, lo, down)][k % 6]


def main():
    zptool = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "tools", "zptool", "zptool")
    out = sys.argv[2] if len(sys.argv) > 2 else HERE
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for name, colour in PRIMARY.items():
            make_t(zptool, work, out, name, SIZE, SIZE, disc(colour))
        for i, name in enumerate(DERIVED):
            make_t(zptool, work, out, name, SIZE, SIZE, diamond(derived_colour(i)))
        for name, colour in ELEMENTS.items():
            make_t(zptool, work, out, name, SIZE, SIZE, shield(colour))


if __name__ == "__main__":
    main()
