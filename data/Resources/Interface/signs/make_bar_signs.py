#!/usr/bin/env python3
"""Draws the sample pictures of the arena unit bar: each is written as a 32-bit
TGA and turned into the engine's ".t" file by "zptool texture make-t"
(A8R8G8B8, one level: the bar draws them at about their own size).

Here, in Resources/Interface/signs (64 x 16, a light rim on every bar):
- arena_player_life.t, arena_player_no_life.t: the own side's bar, full
  (green, lighter at the top) and empty (dark green);
- arena_enemy_life.t, arena_enemy_no_life.t: the enemy's bar, full (red) and
  empty (dark red).

- minimap_quest.t, minimap_town.t, minimap_active_unit.t: the minimap's
  signs of a quest, a town and the active unit: a yellow "!", a small house
  and a green ring, each with a black edge round it (32 x 32).

And in Resources/Interface/Icons (32 x 32, clear around the shape):
- icon_buff_arrow.t: a green arrow pointing up;
- icon_debuff_arrow.t: a red arrow pointing down;
- icon_defence.t: a blue shield;
- icon_wait.t: a yellow hourglass;
- icon_run.t: a white arrow pointing right on orange.

Usage: make_bar_signs.py [ZPTOOL [OUT_DIR]] (OUT_DIR takes the signs, its
sibling "Icons" folder the icons).
"""
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
# The picture and texture writers of the interface's other sample textures.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "Gui"))
from make_gui import ROOT, make_t  # noqa: E402


def bar(colour, full):
    """A bar of the colour: lighter at the top when full, a light rim."""
    def texel(x, y):
        if x == 0 or y == 0 or x == 63 or y == 15:
            return (230, 230, 210, 255)
        r, g, b = colour
        if full:
            k = 1.2 - y / 30.0
        else:
            k = 0.35
        return (min(255, int(r * k)), min(255, int(g * k)), min(255, int(b * k)), 255)
    return texel


def arrow(colour, up):
    """A shaft and a head pointing up or down."""
    def texel(x, y):
        yy = y if up else 31 - y
        head = 4 <= yy < 16 and abs(x - 15.5) <= (yy - 3)
        shaft = 16 <= yy < 29 and 11 <= x <= 20
        return colour + (255,) if head or shaft else (0, 0, 0, 0)
    return texel


def shield(x, y):
    if y < 3 or y > 29:
        return (0, 0, 0, 0)
    half = 12 if y < 16 else max(0, 12 - (y - 16))
    inside = abs(x - 15.5) <= half
    rim = inside and (abs(x - 15.5) > half - 2 or y < 5)
    if rim:
        return (220, 220, 240, 255)
    return (40, 80, 210, 255) if inside else (0, 0, 0, 0)


def hourglass(x, y):
    if y < 3 or y > 28:
        return (0, 0, 0, 0)
    if y < 6 or y > 25:
        return (120, 80, 30, 255) if 5 <= x <= 26 else (0, 0, 0, 0)
    half = abs(y - 15.5) * 10 / 10.0
    return (240, 210, 40, 255) if abs(x - 15.5) <= half + 1 else (0, 0, 0, 0)


def run(x, y):
    if x < 2 or x > 29 or y < 2 or y > 29:
        return (0, 0, 0, 0)
    head = 16 <= x < 27 and abs(y - 15.5) <= (27 - x)
    shaft = 5 <= x < 16 and 12 <= y <= 19
    return (255, 255, 255, 255) if head or shaft else (230, 120, 20, 255)


def edged(size, *layers):
    """Flat-coloured shapes tested at texel centres, later ones painted over
    earlier ones, with a black edge round the outside of them all."""
    grid = [[None] * size for _ in range(size)]
    for inside, colour in layers:
        for y in range(size):
            for x in range(size):
                if inside(x + 0.5, y + 0.5):
                    grid[y][x] = colour + (255,)

    def solid(x, y):
        return 0 <= x < size and 0 <= y < size and grid[y][x] is not None

    def texel(x, y):
        if grid[y][x] is not None:
            return grid[y][x]
        near = any(solid(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1))
        return (0, 0, 0, 255) if near else (0, 0, 0, 0)
    return texel


def convex(points):
    """Inside a convex polygon whose corners run clockwise on screen."""
    def inside(x, y):
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            if (bx - ax) * (y - ay) - (by - ay) * (x - ax) < 0:
                return False
        return True
    return inside


def disc(cx, cy, radius):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def quest_mark():
    mark = convex([(11.5, 2), (20.5, 2), (18, 20), (14, 20)])
    return edged(32, (lambda x, y: mark(x, y) or disc(16, 26, 3.6)(x, y), (250, 215, 40)))


def house():
    return edged(32, (box(20, 4, 24, 12), (170, 60, 40)),
                 (box(7, 14, 25, 29), (225, 205, 155)),
                 (convex([(3, 15.5), (16, 3), (29, 15.5)]), (190, 65, 45)),
                 (box(14, 20, 18, 29), (90, 55, 30)),
                 (box(9, 18, 12, 21), (150, 200, 240)))


def unit_ring():
    return edged(32, (lambda x, y: 9.5 ** 2 <= (x - 16) ** 2 + (y - 16) ** 2 <= 13.5 ** 2, (90, 235, 100)))


SIGNS = [
    ("arena_player_life", 64, 16, bar((60, 200, 60), True)),
    ("arena_player_no_life", 64, 16, bar((60, 200, 60), False)),
    ("arena_enemy_life", 64, 16, bar((210, 50, 40), True)),
    ("arena_enemy_no_life", 64, 16, bar((210, 50, 40), False)),
    ("minimap_quest", 32, 32, quest_mark()),
    ("minimap_town", 32, 32, house()),
    ("minimap_active_unit", 32, 32, unit_ring()),
]

ICONS = [
    ("icon_buff_arrow", 32, 32, arrow((40, 220, 60), True)),
    ("icon_debuff_arrow", 32, 32, arrow((230, 40, 40), False)),
    ("icon_defence", 32, 32, shield),
    ("icon_wait", 32, 32, hourglass),
    ("icon_run", 32, 32, run),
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
