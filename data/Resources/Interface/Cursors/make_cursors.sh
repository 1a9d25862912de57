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
#   cursor shown while the camera turns, a white ring broken by an arrowhead.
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
PY
"$zptool" cursor make "$here/arrow.cur" "$work/arrow.tga" --hotspot 0,0
"$zptool" cursor make "$here/busy.ani" "$work"/busy{0,1,2,3,4,5,6,7}.tga --hotspot 15,15 --rate 6
"$zptool" texture make-t "$root/data/Resources/Cursors/cursor.t" "$work/arrow.tga" --no-mips
"$zptool" texture make-t "$here/cursor_wait.t" "$work/cursor_wait.tga" --no-mips
"$zptool" texture make-t "$here/cursor_rotate_camera.t" "$work/cursor_rotate_camera.tga" --no-mips
