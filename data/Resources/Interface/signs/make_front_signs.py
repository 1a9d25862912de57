#!/usr/bin/env python3
"""Draws the signs of the campaign selection and the mission's briefing
picture; each is written as a 32-bit TGA and turned into the engine's ".t"
file by "zptool texture make-t" (A8R8G8B8, one level).

Here, in Resources/Interface/signs (128 x 128, a framed medallion):
- mage.t: a blue medallion with a yellow star (the lord mage);
- warrior.t: a red medallion with a grey sword (the lord warrior);
- gm.t: a green medallion with a brown shield (the lord guardian);
- sign_difficulty_easy.t, sign_difficulty_medium.t,
  sign_difficulty_hard.t: one, two and three white bars on green, amber and
  red.

And in Resources/Briefing (256 x 256):
- mission_vale.t: the vale at dusk: a violet sky, green hills, a blue river
  and a yellow sun;
- Briefing_Vale.t: the campaign's first briefing, the ford at dawn: an amber
  sky over dark hills with the legions' red banners, a blue river and the
  round grey stepping stones of the ford across it.

Usage: make_front_signs.py [ZPTOOL]
"""
import math
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "Gui"))
from make_gui import ROOT, make_t  # noqa: E402


def medallion(colour, emblem):
    """A disc of the colour with a light rim and the emblem on it; clear
    outside."""
    def texel(x, y):
        d = math.hypot(x - 63.5, y - 63.5)
        if d > 60:
            return (0, 0, 0, 0)
        if d > 54:
            return (230, 220, 180, 255)
        if emblem(x, y):
            return emblem(x, y) + (255,)
        k = 1.1 - d / 120.0
        return tuple(min(255, int(c * k)) for c in colour) + (255,)
    return texel


def star(x, y):
    a = math.atan2(y - 63.5, x - 63.5)
    r = math.hypot(x - 63.5, y - 63.5)
    edge = 18 + 16 * (0.5 + 0.5 * math.cos(5 * a))
    return (250, 220, 60) if r < edge else None


def sword(x, y):
    if 58 <= x <= 69 and 24 <= y <= 84:
        return (200, 200, 210)
    if 42 <= x <= 85 and 84 <= y <= 91:
        return (160, 120, 50)
    if 60 <= x <= 67 and 91 <= y <= 106:
        return (110, 70, 30)
    return None


def shield(x, y):
    if 38 <= x <= 89 and 30 <= y <= 70:
        return (150, 95, 45)
    if 70 < y <= 102 and abs(x - 63.5) <= (102 - y) * 0.8:
        return (150, 95, 45)
    return None


def difficulty(colour, bars):
    def texel(x, y):
        if x < 4 or y < 4 or x > 123 or y > 123:
            return (230, 220, 180, 255)
        for i in range(bars):
            top = 84 - i * 28
            if 28 <= x <= 99 and top <= y <= top + 16:
                return (250, 250, 250, 255)
        return colour + (255,)
    return texel


def vale(x, y):
    sky = y < 128
    hill = y >= 128 - 22 * math.sin(x / 40.0) - 10
    river = abs(y - (190 + 12 * math.sin(x / 25.0))) < 7
    sun = math.hypot(x - 190, y - 50) < 18
    if sun:
        return (250, 210, 80, 255)
    if river and not sky:
        return (60, 110, 200, 255)
    if hill:
        return (50 + y // 8, 120 + (x % 16), 50, 255)
    return (90 + y // 2, 60 + y // 3, 140, 255)


def ford(x, y):
    top = 112 - 18 * math.sin(x / 30.0 + 1.0)
    hill = y >= top
    banner = not hill and top - 22 <= y and (x % 48) in range(20, 26)
    river = abs(y - (176 + 10 * math.sin(x / 32.0))) < 14
    # A row of round stepping stones along the river's middle.
    middle = 176 + 10 * math.sin(128 / 32.0)
    stones = river and any(math.hypot(x - sx, (y - middle) * 1.6) < 6 for sx in range(110, 150, 12))
    sun = math.hypot(x - 64, y - 118) < 22
    if banner:
        return (200, 40, 40, 255)
    if stones:
        return (150, 150, 140, 255)
    if river:
        return (50, 95, 180, 255)
    if hill:
        return (40 + y // 10, 80 + (x % 12), 45, 255)
    if sun:
        return (255, 230, 150, 255)
    return (230 - y // 3, 150 + y // 4, 90 + y // 3, 255)


SIGNS = [
    ("mage", 128, 128, medallion((50, 80, 200), star)),
    ("warrior", 128, 128, medallion((190, 50, 40), sword)),
    ("gm", 128, 128, medallion((50, 150, 70), shield)),
    ("sign_difficulty_easy", 128, 128, difficulty((60, 160, 70), 1)),
    ("sign_difficulty_medium", 128, 128, difficulty((210, 150, 40), 2)),
    ("sign_difficulty_hard", 128, 128, difficulty((190, 40, 40), 3)),
]


def main():
    zptool = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "tools", "zptool", "zptool")
    briefing = os.path.join(ROOT, "data", "Resources", "Briefing")
    with tempfile.TemporaryDirectory() as work:
        for name, width, height, texel in SIGNS:
            make_t(zptool, work, HERE, name, width, height, texel)
        make_t(zptool, work, briefing, "mission_vale", 256, 256, vale)
        make_t(zptool, work, briefing, "Briefing_Vale", 256, 256, ford)


if __name__ == "__main__":
    main()
