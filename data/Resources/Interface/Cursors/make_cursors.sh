#!/usr/bin/env bash
# Writes the sample cursors of this folder and the GUI's cursor textures with
# zptool from pictures drawn here (32 x 32, 32-bit TGA with alpha):
# - arrow.cur: a white arrow with a black edge, hot spot at its tip (0,0);
# - busy.ani: eight frames of a ring of dots turning once, hot spot in the
#   middle (15,15), each frame shown for 6 jiffies (0.1 s);
# - Resources/Cursors/cursor.t (no mip levels): the same arrow, the plain
#   cursor the modal groups reset to;
# - Resources/Interface/Cursors/cursor_wait.t (no mip levels): the busy
#   overlay of a window, a ring of eight dots fading round;
# - Resources/Interface/Cursors/cursor_rotate_camera.t (no mip levels): the
#   cursor shown while the camera turns, a white ring broken by an arrowhead;
# - the game core's cursors (no mip levels), each in flat colours with a black
#   edge round it: in Resources/Interface/Cursors cursor_map_default.t (the
#   arrow), cursor_cast_default.t and cursor_cast_active.t (a blue star, a
#   bright yellow one), cursor_talk_default.t (a speech bubble),
#   cursor_help_default.t (a question mark), cursor_attack_default.t (a sword,
#   its tip at the top left), cursor_mapnoway_default.t (a crossed circle),
#   cursor_city_default.t (a tower), cursor_dismiss_active.t (a red X),
#   cursor_heal_active.t (a green cross), cursor_lock_active.t (a padlock),
#   the eight edge-scroll arrows cursor_arrow{left,leftup,up,rightup,right,
#   rightdown,down,leftdown}_default.t (each pointing to the edge or corner of
#   its hot spot), cursor_door_open.t and cursor_door_close.t; and in
#   Resources/Cursors cursor_useitem.t (a flask).
# Usage: data/Resources/Interface/Cursors/make_cursors.sh [ZPTOOL]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
zptool="${1:-$root/build/tools/zptool/zptool}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import math, struct, sys

out = sys.argv[1]
SIDE = 32

def write_tga(path, pixels):
    # pixels[y][x] = (a, r, g, b), top row first; written top row first
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, SIDE, SIDE, 32, 0x28)
    body = bytearray()
    for row in pixels:
        for a, r, g, b in row:
            body += bytes((b, g, r, a))
    with open(path, 'wb') as f:
        f.write(header + bytes(body))

def arrow():
    pixels = [[(0, 0, 0, 0)] * SIDE for _ in range(SIDE)]
    # A head that widens down to row 15, and a slanted tail below it.
    def inside(x, y):
        if x < 0 or y < 0:
            return False
        if y <= 15 and 10 * x <= 7 * y:
            return True
        start = 2 + (y - 12) // 3
        return 12 <= y <= 24 and start <= x <= start + 3
    for y in range(SIDE):
        for x in range(SIDE):
            if inside(x, y):
                edge = not (inside(x - 1, y) and inside(x + 1, y) and inside(x, y - 1) and inside(x, y + 1))
                pixels[y][x] = (255, 0, 0, 0) if edge else (255, 255, 255, 255)
    return pixels

def busy(frame, frames):
    pixels = [[(0, 0, 0, 0)] * SIDE for _ in range(SIDE)]
    for dot in range(frames):
        angle = 2 * math.pi * dot / frames
        cx, cy = 15 + 10 * math.cos(angle), 15 + 10 * math.sin(angle)
        shade = 255 - 28 * ((dot - frame) % frames)
        for y in range(SIDE):
            for x in range(SIDE):
                if (x - cx) ** 2 + (y - cy) ** 2 <= 6.25:
                    pixels[y][x] = (255, shade, shade // 2, 0)
    return pixels

def ring():
    pixels = [[(0, 0, 0, 0)] * SIDE for _ in range(SIDE)]
    for dot in range(8):
        angle = 2 * math.pi * dot / 8
        cx, cy = 15.5 + 10 * math.cos(angle), 15.5 + 10 * math.sin(angle)
        alpha = 255 - 24 * dot
        for y in range(SIDE):
            for x in range(SIDE):
                if (x - cx) ** 2 + (y - cy) ** 2 <= 7.5:
                    pixels[y][x] = (alpha, 255, 255, 255)
    return pixels

write_tga(f'{out}/arrow.tga', arrow())
write_tga(f'{out}/cursor_wait.tga', ring())

def rotate():
    pixels = [[(0, 0, 0, 0)] * SIDE for _ in range(SIDE)]
    for y in range(SIDE):
        for x in range(SIDE):
            dx, dy = x - 15.5, y - 15.5
            r = math.hypot(dx, dy)
            a = math.atan2(dy, dx)
            # The ring, open over the upper right eighth.
            if 9.0 <= r <= 12.0 and not (-math.pi / 2 < a < -math.pi / 4):
                pixels[y][x] = (255, 255, 255, 255)
            elif 8.0 <= r <= 13.0 and not (-math.pi / 2 < a < -math.pi / 4):
                pixels[y][x] = (255, 0, 0, 0)
    # The arrowhead at the gap's start, pointing along the turn.
    for y in range(2, 10):
        for x in range(19, 27):
            if x - 19 >= abs(y - 5.5) * 1.2:
                pixels[y][x] = (255, 255, 255, 255)
    return pixels

write_tga(f'{out}/cursor_rotate_camera.tga', rotate())
for i in range(8):
    write_tga(f'{out}/busy{i}.tga', busy(i, 8))

# The game's cursors: each a picture of flat colours, the shapes listed in
# order (a later one paints over an earlier one), and a black edge drawn
# round the whole outside so the cursor reads on light and dark ground.
def drawn(*layers):
    pixels = [[(0, 0, 0, 0)] * SIDE for _ in range(SIDE)]
    for inside, (r, g, b) in layers:
        for y in range(SIDE):
            for x in range(SIDE):
                if inside(x + 0.5, y + 0.5):
                    pixels[y][x] = (255, r, g, b)
    def solid(x, y):
        return 0 <= x < SIDE and 0 <= y < SIDE and pixels[y][x][0] != 0
    edged = [row[:] for row in pixels]
    for y in range(SIDE):
        for x in range(SIDE):
            if not solid(x, y) and any(solid(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                edged[y][x] = (255, 0, 0, 0)
    return edged

def disc(cx, cy, radius):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius

def ring_band(cx, cy, inner, outer):
    return lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= outer * outer

def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1

def polygon(points):
    def inside(x, y):
        hit = False
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                hit = not hit
        return hit
    return inside

def star(cx, cy, outer, inner):
    points = []
    for i in range(10):
        angle = -math.pi / 2 + math.pi * i / 5
        radius = outer if i % 2 == 0 else inner
        points.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    return polygon(points)

def bar(ax, ay, bx, by, half):
    # A straight band of the given half width between two points.
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) <= half
    return inside

def union(*shapes):
    return lambda x, y: any(shape(x, y) for shape in shapes)

def cast(bright):
    if bright:
        return drawn((star(16, 16.5, 15, 6.5), (255, 230, 110)), (star(16, 16.5, 7, 3), (255, 255, 235)))
    return drawn((star(16, 16.5, 15, 6.5), (90, 120, 220)))

def talk():
    bubble = union(lambda x, y: ((x - 16) / 14.5) ** 2 + ((y - 12.5) / 10) ** 2 <= 1,
                   polygon([(7, 18), (4, 29), (15, 21)]))
    dots = union(disc(9.5, 12.5, 1.8), disc(16, 12.5, 1.8), disc(22.5, 12.5, 1.8))
    return drawn((bubble, (250, 250, 250)), (dots, (60, 60, 70)))

def question():
    hook = ring_band(16, 10.5, 4, 8)
    arc = lambda x, y: hook(x, y) and (y <= 10.5 or x >= 16)
    stem = box(13.5, 16, 18.5, 22)
    return drawn((union(arc, stem, disc(16, 27, 2.8)), (120, 200, 255)))

def sword():
    # The blade runs from the tip at the top left corner down to the guard.
    blade = union(bar(2.5, 2.5, 20, 20, 2.2), polygon([(0.5, 0.5), (5, 1.8), (1.8, 5)]))
    guard = bar(15.5, 24.5, 24.5, 15.5, 1.8)
    grip = bar(20, 20, 26.5, 26.5, 1.6)
    return drawn((blade, (215, 225, 240)), (grip, (120, 75, 35)), (guard, (210, 170, 50)),
                 (disc(28, 28, 2.6), (210, 170, 50)))

def no_way():
    circle = ring_band(16, 16, 10.5, 14.5)
    slash = bar(8.5, 8.5, 23.5, 23.5, 2.3)
    return drawn((union(circle, slash), (225, 40, 40)))

def tower():
    merlons = lambda x, y: 4 <= y <= 8 and 6 <= x <= 26 and int((x - 6) // 4) % 2 == 0
    body = union(merlons, box(6, 8, 26, 11), box(9, 11, 23, 30))
    door = union(box(13.5, 24, 18.5, 30), disc(16, 24, 2.5))
    window = box(15, 15, 17, 19)
    return drawn((body, (195, 185, 165)), (union(door, window), (60, 45, 30)))

def flask():
    glass = union(disc(16, 21, 8.5), box(12.5, 6, 19.5, 14))
    potion = lambda x, y: disc(16, 21, 8.5)(x, y) and y >= 19
    cork = box(12.5, 2, 19.5, 6)
    return drawn((glass, (200, 225, 245)), (potion, (70, 200, 90)), (cork, (150, 100, 50)))

def cross_mark():
    return drawn((union(bar(6, 6, 26, 26, 2.8), bar(26, 6, 6, 26, 2.8)), (235, 55, 45)))

def heal():
    plus = union(box(12, 3, 20, 29), box(3, 12, 29, 20))
    return drawn((plus, (70, 210, 90)), (union(box(14.5, 6, 17.5, 26), box(6, 14.5, 26, 17.5)), (190, 250, 190)))

def padlock():
    shackle = lambda x, y: ring_band(16, 13, 5, 8.5)(x, y) and y <= 15
    body = box(6.5, 14, 25.5, 29)
    keyhole = union(disc(16, 19.5, 2.2), box(15, 20, 17, 25))
    return drawn((shackle, (175, 180, 190)), (body, (220, 180, 50)), (keyhole, (50, 35, 15)))

def scroll_arrow(dx, dy):
    # A broad arrow pointing to the edge (or the corner) where the cursor's
    # hot spot is; its tip stops one texel short so the black edge shows.
    if dx == 0 or dy == 0:
        def inside(x, y):
            s = (x - 16) * dx + (y - 16) * dy
            t = abs((x - 16) * dy - (y - 16) * dx)
            head = 2 <= s <= 15 and t <= (15 - s) * 0.85
            shaft = -12 <= s < 3 and t <= 3.5
            return head or shaft
    else:
        # A slanted head has its right angle at the tip, its sides along
        # the picture's edges.
        def inside(x, y):
            p = 32 - x if dx > 0 else x
            q = 32 - y if dy > 0 else y
            head = p >= 1.5 and q >= 1.5 and p + q <= 17
            shaft = abs(p - q) <= 5 and 14 <= p + q <= 40
            return head or shaft
    return drawn((inside, (245, 210, 90)))

def door(open_):
    frame = box(8, 3, 24, 30)
    doorway = box(10, 5, 22, 30)
    if open_:
        leaf = polygon([(1, 1.5), (10, 4.5), (10, 30.5), (1, 31.5)])
        return drawn((frame, (150, 110, 60)), (doorway, (35, 28, 22)), (leaf, (185, 125, 65)),
                     (disc(8, 18, 1.3), (230, 200, 80)))
    planks = lambda x, y: doorway(x, y) and int(x - 10) % 4 == 3
    return drawn((frame, (150, 110, 60)), (doorway, (170, 110, 55)), (planks, (110, 70, 35)),
                 (disc(19.5, 18, 1.5), (230, 200, 80)))

CURSORS = {
    'cursor_map_default': arrow(),
    'cursor_cast_default': cast(False),
    'cursor_cast_active': cast(True),
    'cursor_talk_default': talk(),
    'cursor_help_default': question(),
    'cursor_attack_default': sword(),
    'cursor_mapnoway_default': no_way(),
    'cursor_city_default': tower(),
    'cursor_useitem': flask(),
    'cursor_dismiss_active': cross_mark(),
    'cursor_heal_active': heal(),
    'cursor_lock_active': padlock(),
    'cursor_arrowleft_default': scroll_arrow(-1, 0),
    'cursor_arrowleftup_default': scroll_arrow(-1, -1),
    'cursor_arrowup_default': scroll_arrow(0, -1),
    'cursor_arrowrightup_default': scroll_arrow(1, -1),
    'cursor_arrowright_default': scroll_arrow(1, 0),
    'cursor_arrowrightdown_default': scroll_arrow(1, 1),
    'cursor_arrowdown_default': scroll_arrow(0, 1),
    'cursor_arrowleftdown_default': scroll_arrow(-1, 1),
    'cursor_door_open': door(True),
    'cursor_door_close': door(False),
}
for name, pixels in CURSORS.items():
    write_tga(f'{out}/{name}.tga', pixels)
PY
"$zptool" cursor make "$here/arrow.cur" "$work/arrow.tga" --hotspot 0,0
"$zptool" cursor make "$here/busy.ani" "$work"/busy{0,1,2,3,4,5,6,7}.tga --hotspot 15,15 --rate 6
"$zptool" texture make-t "$root/data/Resources/Cursors/cursor.t" "$work/arrow.tga" --no-mips
"$zptool" texture make-t "$here/cursor_wait.t" "$work/cursor_wait.tga" --no-mips
"$zptool" texture make-t "$here/cursor_rotate_camera.t" "$work/cursor_rotate_camera.tga" --no-mips
for tga in "$work"/cursor_*.tga; do
    name="$(basename "$tga" .tga)"
    case "$name" in
        cursor_wait|cursor_rotate_camera) continue ;;
        cursor_useitem) folder="$root/data/Resources/Cursors" ;;
        *) folder="$here" ;;
    esac
    "$zptool" texture make-t "$folder/$name.t" "$tga" --no-mips
done
