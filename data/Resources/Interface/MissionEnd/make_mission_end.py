#!/usr/bin/env python3
"""Draws the pictures of the mission end screen and the options screen's
modifications page: each is written as a 32-bit TGA and turned into the
engine's ".t" file by "zptool texture make-t" (A8R8G8B8, one level).

Here, in Resources/Interface/MissionEnd (256 x 128, stretched over the
screen's backdrop; the resource ids "resource_mission_end_back_RACE" name
them): a sky over a field in the colours of each race, with a banner:
- back_neutral.t (grey), back_empire.t (blue and gold), back_elves.t
  (green), back_legions.t (red), back_dwarves.t (brown), back_undead.t
  (violet).

And in System/resources (64 x 64): mods_icons.t, the state signs of the
modifications list, one quarter each: top left blocked (a red bar), top
right off (an empty ring), bottom left on (a green tick).

Usage: make_mission_end.py [ZPTOOL [OUT_DIR [ICONS_DIR]]]
"""
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "Gui"))
from make_gui import ROOT, make_t, clamp  # noqa: E402

RACES = {
    "neutral": ((110, 110, 120), (200, 200, 200)),
    "empire": ((40, 70, 150), (230, 190, 60)),
    "elves": ((40, 120, 60), (210, 230, 160)),
    "legions": ((140, 30, 30), (40, 20, 20)),
    "dwarves": ((120, 80, 40), (220, 170, 90)),
    "undead": ((80, 40, 110), (180, 200, 170)),
}


def backdrop(field, banner):
    def texel(x, y):
        if 124 <= x <= 127 and 16 <= y <= 100:
            return (60, 50, 40, 255)
        if 128 <= x <= 160 and 18 <= y <= 44:
            return banner + (255,)
        if y < 70:
            t = y / 70.0
            return (clamp(20 + 60 * t), clamp(30 + 70 * t), clamp(60 + 90 * t), 255)
        shade = 0.75 + 0.25 * (((x * 5 + y * 3) % 7) / 7.0)
        return (clamp(field[0] * shade), clamp(field[1] * shade), clamp(field[2] * shade), 255)
    return texel


def icons(x, y):
    cx, cy = x % 32 - 15.5, y % 32 - 15.5
    quarter = (x // 32) + 2 * (y // 32)
    if quarter == 0:
        return (210, 40, 40, 255) if abs(cy) <= 3 and abs(cx) <= 11 else (0, 0, 0, 0)
    if quarter == 1:
        d = (cx * cx + cy * cy) ** 0.5
        return (220, 220, 210, 255) if 8 <= d <= 11 else (0, 0, 0, 0)
    if quarter == 2:
        tick = (abs(cy - (cx + 6) * -1 - 2) <= 2.5 and -9 <= cx <= -2) or (abs(cy + cx - 4) <= 2.5 and -2 <= cx <= 11)
        return (60, 200, 70, 255) if tick else (0, 0, 0, 0)
    return (0, 0, 0, 0)


def main():
    zptool = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "tools", "zptool", "zptool")
    out = sys.argv[2] if len(sys.argv) > 2 else HERE
    icons_dir = sys.argv[3] if len(sys.argv) > 3 else os.path.join(ROOT, "data", "System", "resources")
    os.makedirs(out, exist_ok=True)
    os.makedirs(icons_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for race, (field, banner) in RACES.items():
            make_t(zptool, work, out, "back_" + race, 256, 128, backdrop(field, banner))
        make_t(zptool, work, icons_dir, "mods_icons", 64, 64, icons)


if __name__ == "__main__":
    main()
