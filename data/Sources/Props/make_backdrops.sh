#!/usr/bin/env bash
# Writes the rooms that enclose the unit screens' backdrops, one per race
# (empire, elves, legions, neutral), and builds them with zptool:
# - data/Sources/Props/backdrop_<race>.g.txt: the listing (as "zptool mesh
#   dump" writes it, scripts/make_meshes.sh rebuilds it) of a round room
#   centred on the origin, every face turned inwards: a wall of 16 panels
#   (radius 12, from 0.5 below the ground to 7 up), a floor disc just above
#   the ground (y 0.02) and a dome over the wall (up to 13);
# - data/Resources/Props/backdrop_<race>.g: the mesh ("zptool mesh build");
# - data/Resources/Props/backdrop_<race>_{wall,floor,sky}.t: its pictures in
#   the race's colours (noise made by "texture make procedural", 64 x 64,
#   DXT5 with mip levels, "texture make-t").
# The camera of the unit screens turns round the origin at most 6 away, so
# the room hides the world map that stays drawn behind these screens.
# Usage: data/Sources/Props/make_backdrops.sh [ZPTOOL]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
zptool="${1:-$root/build/tools/zptool/zptool}"
props="$root/data/Resources/Props"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# picture NAME COLOUR SEED: one of the room's pictures, noise round COLOUR.
picture() {
  "$zptool" texture make procedural --size 64x64 --format 5 --noise "$2" 0.25 --seed "$3" \
    --fill-alpha 255 --out "$work/$1.tga" >/dev/null
  "$zptool" texture make-t "$props/$1.t" "$work/$1.tga" --format 8 >/dev/null
}

# room RACE: the listing and the mesh of the race's room.
room() {
  local race="$1"
  python3 - "$race" > "$work/backdrop_$race.g.txt" <<'PY'
import math, sys

race = sys.argv[1]
SEGMENTS, RADIUS, BOTTOM, TOP, DOME, RINGS, FLOOR = 16, 12.0, -0.5, 7.0, 6.0, 4, 0.02
vertices, groups = [], []

def norm(v):
    length = math.sqrt(sum(c * c for c in v))
    return tuple(c / length for c in v)

def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])

def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))

def add(p, n, uv):
    vertices.append((p, n, uv))
    return len(vertices) - 1

def tri(out, a, b, c):
    # A face shows its front when (b - a) x (c - a) points along its normal.
    pa, pb, pc = vertices[a][0], vertices[b][0], vertices[c][0]
    n = vertices[a][1]
    face = cross(sub(pb, pa), sub(pc, pa))
    out.append((a, b, c) if sum(x * y for x, y in zip(face, n)) > 0 else (a, c, b))

def angle(i):
    return 2.0 * math.pi * i / SEGMENTS

# The wall: each panel faces the centre; the picture repeats 8 times round.
wall = []
for i in range(SEGMENTS):
    quad = []
    for k, y in ((i, BOTTOM), (i, TOP), (i + 1, TOP), (i + 1, BOTTOM)):
        a = angle(k)
        p = (RADIUS * math.cos(a), y, RADIUS * math.sin(a))
        quad.append(add(p, (-math.cos(a), 0.0, -math.sin(a)), (k / 2.0, (TOP - y) / 3.75)))
    tri(wall, quad[0], quad[1], quad[2])
    tri(wall, quad[0], quad[2], quad[3])

# The floor: a disc facing up, its picture repeating every 3 units.
floor = []
centre = add((0.0, FLOOR, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0))
rim = []
for i in range(SEGMENTS + 1):
    a = angle(i)
    x, z = RADIUS * math.cos(a), RADIUS * math.sin(a)
    rim.append(add((x, FLOOR, z), (0.0, 1.0, 0.0), (x / 3.0, z / 3.0)))
for i in range(SEGMENTS):
    tri(floor, centre, rim[i], rim[i + 1])

# The dome: rings rising from the top of the wall to a point over the centre.
sky = []
def dome_vertex(i, ring):
    e = 0.5 * math.pi * ring / RINGS
    a = angle(i)
    r = RADIUS * math.cos(e)
    p = (r * math.cos(a), TOP + DOME * math.sin(e), r * math.sin(a))
    n = norm((-p[0] / RADIUS ** 2, -(p[1] - TOP) / DOME ** 2, -p[2] / RADIUS ** 2))
    return add(p, n, (i / 2.0, 2.0 * ring / RINGS))
for ring in range(RINGS):
    for i in range(SEGMENTS):
        a, b, c = dome_vertex(i, ring), dome_vertex(i + 1, ring), dome_vertex(i + 1, ring + 1)
        tri(sky, a, b, c)
        if ring + 1 < RINGS:
            tri(sky, a, c, dome_vertex(i, ring + 1))

groups = [('wall', wall), ('floor', floor), ('sky', sky)]
triangles = [t for _, g in groups for t in g]
low = [min(v[0][k] for v in vertices) for k in range(3)]
high = [max(v[0][k] for v in vertices) for k in range(3)]
radius = math.sqrt(sum(((h - l) / 2.0) ** 2 for h, l in zip(high, low)))

def num(x):
    text = f'{x:.4f}'.rstrip('0').rstrip('.')
    return '0' if text in ('-0', '') else text

print('chunk 1')
print('meshes 1')
print('mesh')
print(f'record 0 vertices {len(vertices)} triangles {len(triangles)} words 0 0 pivot 0 0 0 second 0 0 0 '
      f'max {" ".join(num(x) for x in high)} min {" ".join(num(x) for x in low)} radius {num(radius)} '
      f'word 0 attributes {3 + 2 * len(groups)}')
print(f'attr "name" "backdrop_{race}"')
print('attr "tech" "default"')
print(f'attr "materials_num" "{len(groups)}"')
for k, (name, g) in enumerate(groups):
    print(f'attr "material{k}_triangles_num" "{len(g)}"')
    print(f'attr "material{k}_diffuse" "backdrop_{race}_{name}.t"')
for p, n, uv in vertices:
    print('v 0 ' + ' '.join(num(x) for x in (*p, *n)) + ' ffffffff ' + ' '.join(num(x) for x in uv))
for t in triangles:
    print('tri %d %d %d' % t)
print()
PY
  # The committed listing is the mesh's own dump, so that both rebuild alike.
  "$zptool" mesh build "$props/backdrop_$race.g" "$work/backdrop_$race.g.txt" >/dev/null
  "$zptool" mesh dump "$props/backdrop_$race.g" > "$here/backdrop_$race.g.txt"
  "$zptool" mesh build "$work/again.g" "$here/backdrop_$race.g.txt" >/dev/null
  cmp -s "$work/again.g" "$props/backdrop_$race.g" || { echo "backdrop_$race: the listing does not rebuild the mesh" >&2; exit 1; }
}

seed=40
# race RACE WALL FLOOR SKY: the race's room in its three colours.
race() {
  local race="$1"
  picture "backdrop_${race}_wall" "$2" $((seed + 1))
  picture "backdrop_${race}_floor" "$3" $((seed + 2))
  picture "backdrop_${race}_sky" "$4" $((seed + 3))
  seed=$((seed + 3))
  room "$race"
}
race empire 4E5A78 4A4640 4A6A9E
race elves 3A5630 4A3A28 5484A0
race legions 4E2018 2E2020 6A2414
race neutral 64564A 52483A 6E7C8A
