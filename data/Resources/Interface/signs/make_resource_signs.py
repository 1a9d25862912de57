#!/usr/bin/env python3
"""Draws the small pictures of the shop and the spell book; each is written
as a 32-bit TGA and turned into the engine's ".t" file by "zptool texture
make-t" (A8R8G8B8, one level):
- the resource signs of spell prices (32 x 32, a coloured coin or gem on a
  transparent ground): sign_resource_gold.t (gold coin), _stone.t (grey
  block), _manalife.t (white-blue drop), _manahell.t (red flame drop),
  _manaearth.t (green drop), _managnom.t (brown-violet rune stone) and
  _manaundead.t (dark violet drop), in this folder;
- the merchant icons (64 x 64, a framed panel with a simple emblem) under
  "Icons/Merchants": equipment (a sword), alchemist (a flask), spells (a
  star), trainer (a target) and mercenary (a shield);
- the cover of an unknown rune (64 x 64, a grey stone with a question rune)
  as "Resources/Items/runes/icon_rune_cover.t".

Usage: make_resource_signs.py [ZPTOOL]
"""
import math
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "Gui"))
from make_gui import ROOT, make_t  # noqa: E402

CLEAR = (0, 0, 0, 0)


def coin(colour, rim, square=False):
    def texel(x, y):
        dx, dy = x - 15.5, y - 15.5
        inside = max(abs(dx), abs(dy)) < 12 if square else math.hypot(dx, dy) < 13
        edge = max(abs(dx), abs(dy)) > 10 if square else math.hypot(dx, dy) > 11
        if not inside:
            return CLEAR
        if edge:
            return rim + (255,)
        shade = 1.0 - 0.25 * (dx + dy) / 22.0
        return tuple(min(255, int(c * shade)) for c in colour) + (255,)
    return texel


def drop(colour):
    def texel(x, y):
        dx, dy = x - 15.5, y - 19.0
        body = math.hypot(dx, dy) < 10 or (y < 19 and abs(dx) < (y - 3) * 0.6)
        if not body or y < 3:
            return CLEAR
        light = 1.3 if math.hypot(dx + 3, dy + 3) < 3 else 1.0
        return tuple(min(255, int(c * light)) for c in colour) + (255,)
    return texel


def panel(emblem, colour):
    def texel(x, y):
        if x < 3 or y < 3 or x > 60 or y > 60:
            return (150, 120, 70, 255)
        if emblem(x - 31.5, y - 31.5):
            return colour + (255,)
        return (40, 50, 70, 255)
    return texel


def sword(dx, dy):
    return (abs(dx + dy) < 3 and dx < 14 and dx > -18) or (abs(dx - dy) < 2 and abs(dx + dy - 10) < 12 and dx > 2)


def flask(dx, dy):
    return math.hypot(dx, dy - 8) < 14 or (abs(dx) < 4 and -20 < dy < 0)


def star(dx, dy):
    angle = math.atan2(dy, dx)
    return math.hypot(dx, dy) < 10 + 10 * abs(math.cos(2.5 * angle))


def target(dx, dy):
    r = math.hypot(dx, dy)
    return r < 22 and int(r / 5) % 2 == 0


def shield(dx, dy):
    return abs(dx) < 18 - max(0, dy) * 0.6 and -20 < dy < 22


def rune_cover(x, y):
    dx, dy = x - 31.5, y - 31.5
    if math.hypot(dx / 1.1, dy) > 28:
        return CLEAR
    mark = (abs(dx) < 3 and -14 < dy < 6) or (abs(dy + 14) < 3 and abs(dx) < 10) or math.hypot(dx, dy - 14) < 3
    return (230, 230, 240, 255) if mark else (90, 90, 100, 255)


SIGNS = [
    ("sign_resource_gold", coin((240, 200, 60), (170, 120, 20))),
    ("sign_resource_stone", coin((150, 150, 150), (90, 90, 90), square=True)),
    ("sign_resource_manalife", drop((200, 230, 255))),
    ("sign_resource_manahell", drop((230, 60, 30))),
    ("sign_resource_manaearth", drop((60, 190, 70))),
    ("sign_resource_managnom", coin((140, 100, 150), (90, 60, 40), square=True)),
    ("sign_resource_manaundead", drop((110, 50, 140))),
]

MERCHANTS = [
    ("icon_merchants_equipment", panel(sword, (210, 210, 220))),
    ("icon_merchants_alchemist", panel(flask, (90, 200, 120))),
    ("icon_merchants_spells", panel(star, (120, 160, 250))),
    ("icon_merchants_trainer", panel(target, (220, 70, 60))),
    ("icon_merchants_mercenary", panel(shield, (200, 170, 60))),
]


def main():
    zptool = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "tools", "zptool", "zptool")
    merchants = os.path.join(HERE, "..", "Icons", "Merchants")
    runes = os.path.join(HERE, "..", "..", "Items", "runes")
    os.makedirs(merchants, exist_ok=True)
    os.makedirs(runes, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for name, texel in SIGNS:
            make_t(zptool, work, HERE, name, 32, 32, texel)
        for name, texel in MERCHANTS:
            make_t(zptool, work, merchants, name, 64, 64, texel)
        make_t(zptool, work, runes, "icon_rune_cover", 64, 64, rune_cover)


if __name__ == "__main__":
    main()
