#!/usr/bin/env bash
# Draws the units' pictures with zptool: a ground in the colour of the unit's
# race (noise, made by "texture make procedural") with a light mark of the
# unit's role stamped on it and its edges darkened, turned into the engine's
# ".t" files (DXT5, one level) by "texture make-t".
# For every unit description of Resources/Profiles:
# - <id>_icon.t (64 x 64): its "icon", the picture of its portraits (the
#   party bar, the party grids, the battle panels);
# and for the three race leaders also:
# - <id>_round.t (64 x 64, round, clear outside the disc): its "leader_icon";
# - <id>.t (128 x 128): its "dialog_icon", the picture of its dialogs.
# Every other unit description that the player can meet gets an <id>.t
# (128 x 128) too, its "dialog_icon": the big picture of the unit card and
# of the towns' hire and build panels.
# Races: empire blue, elves green, demons red, neutral brown, undead violet,
# dwarves slate. Roles (marks): melee a sword, range a bow and arrow, healer
# a cross, caster a star, knight a shield, leader a crown, guard a tower,
# wolf a paw, imp a horned head, wall bricks, rod a staff with an orb.
# Usage: make_portraits.sh [ZPTOOL [OUT_DIR]]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
zptool="${1:-$root/build/tools/zptool/zptool}"
out="${2:-$here}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# ground NAME SIZE RACE SEED [round]: the race's noisy ground as a TGA.
ground() {
  local name="$1" size="$2" race="$3" seed="$4" shape="${5:-}"
  local fill noise
  case "$race" in
    empire) fill=2040A0 noise=6080E0 ;;
    elves) fill=207038 noise=60B070 ;;
    demons) fill=901010 noise=D04020 ;;
    neutral) fill=6A5238 noise=A08860 ;;
    undead) fill=3A3048 noise=8070A0 ;;
    dwarves) fill=3C4650 noise=8894A0 ;;
  esac
  local alpha=(--fill-alpha 255)
  [[ "$shape" == round ]] && alpha+=(--radial 0.5 0.5 0.44 0.5 255 0)
  "$zptool" texture make procedural --size "${size}x${size}" --format 5 --fill-rgb "$fill" \
    --noise "$noise" 0.3 --seed "$seed" "${alpha[@]}" --out "$work/$name.tga" >/dev/null
}

# picture NAME ROLE: stamps the role's mark on $work/NAME.tga and writes NAME.t.
picture() {
  local name="$1" role="$2"
  python3 "$work/mark.py" "$work/$name.tga" "$role"
  "$zptool" texture make-t "$out/$name.t" "$work/$name.tga" --format 8 --no-mips >/dev/null
}

cat > "$work/mark.py" <<'PY'
import math, struct, sys

path, role = sys.argv[1], sys.argv[2]
data = bytearray(open(path, 'rb').read())
idlen, cmtype, itype = data[0], data[1], data[2]
width, height, bpp, desc = struct.unpack_from('<HHBB', data, 12)
if itype != 2 or cmtype != 0 or bpp != 32:
    sys.exit(f'{path}: not an uncompressed 32-bit TGA')
start = 18 + idlen
top_first = bool(desc & 0x20)

def rect(x, y, x0, y0, x1, y1):
    return x0 <= x <= x1 and y0 <= y <= y1

def disc(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

def polygon(x, y, pts):
    inside = False
    for i in range(len(pts)):
        (ax, ay), (bx, by) = pts[i], pts[i - 1]
        if (ay > y) != (by > y) and x < ax + (bx - ax) * (y - ay) / (by - ay):
            inside = not inside
    return inside

def segment(x, y, ax, ay, bx, by, half):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= half * half

def star(x, y):
    pts = []
    for i in range(10):
        r = 0.38 if i % 2 == 0 else 0.16
        a = -math.pi / 2 + i * math.pi / 5
        pts.append((0.5 + r * math.cos(a), 0.53 + r * math.sin(a)))
    return polygon(x, y, pts)

def bricks(x, y):
    if not 0.16 <= x <= 0.84:
        return False
    for row, y0 in enumerate((0.24, 0.42, 0.60)):
        if y0 <= y <= y0 + 0.14:
            shift = 0.0 if row % 2 == 0 else 0.12
            u = (x - 0.16 + shift) % 0.24
            return u <= 0.2
    return False

MARKS = {
    'melee': lambda x, y: polygon(x, y, [(0.5, 0.1), (0.56, 0.2), (0.56, 0.66), (0.44, 0.66), (0.44, 0.2)])
        or rect(x, y, 0.3, 0.66, 0.7, 0.72) or rect(x, y, 0.47, 0.72, 0.53, 0.85) or disc(x, y, 0.5, 0.88, 0.045),
    'range': lambda x, y: segment(x, y, 0.22, 0.78, 0.74, 0.26, 0.03)
        or polygon(x, y, [(0.84, 0.16), (0.64, 0.24), (0.76, 0.36)])
        or polygon(x, y, [(0.22, 0.78), (0.14, 0.76), (0.2, 0.7), (0.28, 0.72)])
        or (0.4 ** 2 <= (x - 0.7) ** 2 + (y - 0.7) ** 2 <= 0.46 ** 2 and x < 0.7 and y < 0.7),
    'healer': lambda x, y: rect(x, y, 0.4, 0.16, 0.6, 0.84) or rect(x, y, 0.16, 0.4, 0.84, 0.6),
    'caster': star,
    'knight': lambda x, y: polygon(x, y, [(0.22, 0.16), (0.78, 0.16), (0.78, 0.5), (0.5, 0.86), (0.22, 0.5)])
        and not rect(x, y, 0.47, 0.24, 0.53, 0.72) and not rect(x, y, 0.3, 0.36, 0.7, 0.42),
    'leader': lambda x, y: polygon(x, y, [(0.16, 0.7), (0.16, 0.26), (0.33, 0.48), (0.5, 0.18), (0.67, 0.48),
                                          (0.84, 0.26), (0.84, 0.7)]) or rect(x, y, 0.16, 0.74, 0.84, 0.82),
    'guard': lambda x, y: rect(x, y, 0.3, 0.3, 0.7, 0.86) or rect(x, y, 0.24, 0.26, 0.76, 0.32)
        or rect(x, y, 0.24, 0.14, 0.35, 0.3) or rect(x, y, 0.445, 0.14, 0.555, 0.3) or rect(x, y, 0.65, 0.14, 0.76, 0.3),
    'wolf': lambda x, y: disc(x, y, 0.5, 0.64, 0.18) or disc(x, y, 0.26, 0.42, 0.085) or disc(x, y, 0.41, 0.26, 0.085)
        or disc(x, y, 0.59, 0.26, 0.085) or disc(x, y, 0.74, 0.42, 0.085),
    'imp': lambda x, y: (disc(x, y, 0.5, 0.6, 0.22) and not disc(x, y, 0.42, 0.56, 0.04) and not disc(x, y, 0.58, 0.56, 0.04))
        or polygon(x, y, [(0.32, 0.5), (0.2, 0.12), (0.46, 0.42)]) or polygon(x, y, [(0.68, 0.5), (0.8, 0.12), (0.54, 0.42)]),
    'wall': bricks,
    'rod': lambda x, y: segment(x, y, 0.5, 0.88, 0.5, 0.36, 0.045) or disc(x, y, 0.5, 0.24, 0.12)
        or rect(x, y, 0.36, 0.4, 0.64, 0.45) or rect(x, y, 0.42, 0.82, 0.58, 0.88),
}
if role not in MARKS:
    sys.exit(f'unknown role {role}')
mark = MARKS[role]
LIGHT = (240, 230, 200)
SUB = 4
shadow = 1.5 / width

def cover(px, py, dx=0.0):
    hits = 0
    for sy in range(SUB):
        for sx in range(SUB):
            x = (px + (sx + 0.5) / SUB) / width - dx
            y = (py + (sy + 0.5) / SUB) / height - dx
            hits += mark(x, y)
    return hits / (SUB * SUB)

for py in range(height):
    row = py if top_first else height - 1 - py
    for px in range(width):
        i = start + 4 * (row * width + px)
        b, g, r = data[i], data[i + 1], data[i + 2]
        d = math.hypot((px + 0.5) / width - 0.5, (py + 0.5) / height - 0.5)
        dark = 1.0 - 0.55 * max(0.0, d - 0.3) / 0.41
        s = 0.7 * cover(px, py, shadow)
        m = cover(px, py)
        out = []
        for c, l in ((r, LIGHT[0]), (g, LIGHT[1]), (b, LIGHT[2])):
            v = c * dark * (1.0 - s)
            out.append(int(round(v * (1.0 - m) + l * m)))
        data[i], data[i + 1], data[i + 2] = out[2], out[1], out[0]
open(path, 'wb').write(bytes(data))
PY

seed=20
# pictures SIZE SUFFIX RACE ROLE ID...: a picture of SIZE x SIZE named
# ID SUFFIX for each unit of one race and role, each on its own seed.
pictures() {
  local size="$1" suffix="$2" race="$3" role="$4"; shift 4
  local id
  for id in "$@"; do
    seed=$((seed + 1))
    ground "${id}${suffix}" "$size" "$race" "$seed"
    picture "${id}${suffix}" "$role"
  done
}
# unit RACE ROLE ID...: the icons of units of one race and role.
unit() { pictures 64 _icon "$@"; }
unit empire melee empire_melee
unit empire range empire_range
unit empire healer empire_healer
unit empire caster empire_caster
unit empire knight empire_knight
unit empire leader empire_leader
unit elves melee elves_melee
unit elves range elves_range
unit elves healer elves_healer
unit elves caster elves_caster
unit elves leader elves_leader
unit demons melee demons_melee
unit demons range demons_range
unit demons healer demons_healer
unit demons caster demons_caster
unit demons leader demons_leader
unit demons imp imp
unit neutral guard guard-1 guard-2
unit neutral wolf wolf
unit neutral wall wall
# The guardian rods' icons are the wall's picture (their portraits below
# have their own mark).
for race in empire elves demons undead dwarves; do
  cp "$out/wall_icon.t" "$out/${race}_rod-1_icon.t"
done
# The leaders' round icons and dialog portraits.
for race in empire elves demons; do
  seed=$((seed + 1))
  ground "${race}_leader_round" 64 "$race" "$seed" round
  picture "${race}_leader_round" leader
  seed=$((seed + 1))
  ground "${race}_leader" 128 "$race" "$seed"
  picture "${race}_leader" leader
done
# The undead of the sample network map, last so that the pictures above keep
# their seeds.
unit undead melee undead_melee
unit undead leader undead_leader
# The portraits of the units that are not race leaders, last so that every
# picture above keeps its seed.
# portrait RACE ROLE ID...: the 128 x 128 portraits of units of one race and
# role.
portrait() { pictures 128 "" "$@"; }
portrait empire melee empire_melee
portrait empire range empire_range
portrait empire healer empire_healer
portrait empire caster empire_caster
portrait empire knight empire_knight
portrait elves melee elves_melee
portrait elves range elves_range
portrait elves healer elves_healer
portrait elves caster elves_caster
portrait demons melee demons_melee
portrait demons range demons_range
portrait demons healer demons_healer
portrait demons caster demons_caster
portrait demons imp imp
portrait neutral guard guard-1 guard-2
portrait neutral wolf wolf
portrait neutral wall wall
portrait undead melee undead_melee
portrait empire rod empire_rod-1
portrait elves rod elves_rod-1
portrait demons rod demons_rod-1
portrait undead rod undead_rod-1
portrait dwarves rod dwarves_rod-1
