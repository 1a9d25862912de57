#!/usr/bin/env bash
# Writes the GUI's cursor textures with zptool from pictures drawn here
# (32 x 32, 32-bit TGA with alpha, no mip levels):
# - Resources/Cursors/cursor.t: the plain arrow the modal groups reset to, a
#   white arrow with a black edge, its tip at the top left;
# - Resources/Interface/Cursors/cursor_wait.t: the busy overlay of a window,
#   a ring of eight dots fading round.
# Usage: data/Resources/Interface/Cursors/make_cursor_textures.sh [ZPTOOL]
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

write_tga(f'{out}/cursor.tga', arrow())
write_tga(f'{out}/cursor_wait.tga', ring())
PY
"$zptool" texture make-t "$root/data/Resources/Cursors/cursor.t" "$work/cursor.tga" --no-mips
"$zptool" texture make-t "$here/cursor_wait.t" "$work/cursor_wait.tga" --no-mips
