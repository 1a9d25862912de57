#!/usr/bin/env python3
"""Draws the sample pictures of the town view's build pages: each is written
as a 32-bit TGA and turned into the engine's ".t" file by "zptool texture
make-t" (A8R8G8B8, one level).

Here, in Resources/Interface/signs (128 x 128, the picture in the top left
corner at the size of the window it tiles over a 96 x 96 building button,
clear in the middle, so that the button shows through):
- signs_town3d_built.t (115 x 112): a green frame with a tick in the lower right corner;
- signs_town3d_nobuilt.t (115 x 112): a grey frame;
- signs_town3d_selector.t (112 x 112): a thick golden frame;
- sign_town_lock.t (96 x 96): a padlock over a dark veil.

And in Resources/Interface/Icons (64 x 64): the buttons of the sample
buildings, a house in the colour of its kind:
- building_barracks.t (steel), building_hall.t (blue), building_guard.t
  (green), building_temple.t (white), building_tower.t (violet),
  building_pit.t (red), building_altar.t (black and red).

Usage: make_town_signs.py [ZPTOOL [OUT_DIR]] (OUT_DIR takes the signs, its
sibling "Icons" folder the icons).
"""
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "Gui"))
from make_gui import ROOT, make_t  # noqa: E402

CLEAR = (0, 0, 0, 0)


def frame(colour, width, size, tick=False):
    w, h = size

    def texel(x, y):
        if x >= w or y >= h:
            return CLEAR
        edge = min(x, y, w - 1 - x, h - 1 - y)
        if edge < width:
            shade = 1.0 - 0.25 * edge / max(1, width)
            return tuple(int(c * shade) for c in colour) + (255,)
        if tick:
            # A tick in the lower right corner: two strokes.
            u, v = x - (w - 26), y - (h - 26)
            if 0 <= u <= 18 and 0 <= v <= 18:
                if abs(v - (u + 6)) <= 2 and u <= 6 or abs(v - (18 - u) * 0.75 - 1) <= 2 and u >= 5:
                    return (60, 230, 70, 255)
        return CLEAR
    return texel


def padlock(x, y):
    if x >= 96 or y >= 96:
        return CLEAR
    x, y = x * 64 // 96, y * 64 // 96
    shackle = 20 <= y <= 34 and 14 ** 2 >= (x - 31.5) ** 2 + (y - 34) ** 2 >= 9 ** 2
    body = 32 <= y <= 54 and 16 <= x <= 47
    hole = body and (x - 31.5) ** 2 + (y - 41) ** 2 <= 9 or (body and 31 <= x <= 32 and 41 <= y <= 49)
    if hole:
        return (40, 30, 10, 255)
    if body:
        return (220, 180, 60, 255)
    if shackle:
        return (190, 190, 200, 255)
    return (0, 0, 0, 110)


def building(wall, roof):
    def texel(x, y):
        if x < 2 or y < 2 or x > 61 or y > 61:
            return (30, 30, 40, 255)
        house_roof = 8 <= y < 28 and abs(x - 31.5) <= (y - 6) * 1.3
        house_wall = 28 <= y <= 56 and 14 <= x <= 49
        door = 40 <= y <= 56 and 27 <= x <= 36
        if door:
            return (70, 45, 25, 255)
        if house_wall:
            return wall + (255,)
        if house_roof:
            return roof + (255,)
        return (60 + y, 90 + y, 140 + y // 2, 255)
    return texel


SIGNS = [
    ("signs_town3d_built", 128, 128, frame((70, 200, 80), 4, (115, 112), tick=True)),
    ("signs_town3d_nobuilt", 128, 128, frame((140, 140, 150), 3, (115, 112))),
    ("signs_town3d_selector", 128, 128, frame((250, 200, 60), 6, (112, 112))),
    ("sign_town_lock", 128, 128, padlock),
]

ICONS = [
    ("building_barracks", 64, 64, building((170, 170, 180), (90, 90, 110))),
    ("building_hall", 64, 64, building((200, 200, 210), (50, 80, 190))),
    ("building_guard", 64, 64, building((190, 180, 150), (50, 140, 60))),
    ("building_temple", 64, 64, building((240, 240, 235), (200, 170, 60))),
    ("building_tower", 64, 64, building((170, 150, 200), (100, 50, 160))),
    ("building_pit", 64, 64, building((120, 60, 50), (200, 40, 30))),
    ("building_altar", 64, 64, building((50, 40, 45), (170, 30, 40))),
]


def main():
    zptool = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "tools", "zptool", "zptool")
    out = sys.argv[2] if len(sys.argv) > 2 else HERE
    icons = os.path.join(os.path.dirname(out.rstrip("/")), "Icons")
    with tempfile.TemporaryDirectory() as work:
        for folder, pictures in ((out, SIGNS), (icons, ICONS)):
            os.makedirs(folder, exist_ok=True)
            for name, width, height, texel in pictures:
                make_t(zptool, work, folder, name, width, height, texel)


if __name__ == "__main__":
    main()
