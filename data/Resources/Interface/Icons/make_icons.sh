#!/usr/bin/env bash
# Draws the sample effect icons with zptool: 32 x 32 pictures made as TGA
# files by "texture make", turned into the engine's ".t" files (DXT5, one
# level) by "texture make-t". The effect profiles name them with "icon"; the
# capitals (their "icon") and the chat window show the races' pictures.
# Usage: make_icons.sh [ZPTOOL [OUT_DIR]]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
zptool="${1:-$root/build/tools/zptool/zptool}"
out="${2:-$here}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
icon() {
  local name="$1"; shift
  "$zptool" texture make procedural --size 32x32 --format 5 "$@" --out "$work/$name.tga" >/dev/null
  "$zptool" texture make-t "$out/$name.t" "$work/$name.tga" --format 8 --no-mips >/dev/null
}
icon effect_poison --fill-rgb 206020 --noise 40A040 0.3 --seed 3 --fill-alpha 255 --radial 0.5 0.5 0.2 0.7 255 0
icon effect_regeneration --fill-rgb 802020 --noise C04040 0.3 --seed 4 --fill-alpha 255 --radial 0.5 0.5 0.2 0.7 255 0
icon empire_leader --fill-rgb 2040A0 --noise 6080E0 0.3 --seed 5 --fill-alpha 255 --radial 0.5 0.5 0.2 0.7 255 0
icon elves_leader --fill-rgb 208040 --noise 60C080 0.3 --seed 6 --fill-alpha 255 --radial 0.5 0.5 0.2 0.7 255 0
icon demons_leader --fill-rgb 901010 --noise D04020 0.3 --seed 7 --fill-alpha 255 --radial 0.5 0.5 0.2 0.7 255 0
# The lock laid over each reserve slot a leader has not unlocked (64 x 64).
"$zptool" texture make procedural --size 64x64 --format 5 --fill-rgb 303030 --noise 808080 0.25 --seed 11 \
  --fill-alpha 200 --radial 0.5 0.5 0.25 0.7 220 60 --out "$work/unit_slot_lock.tga" >/dev/null
"$zptool" texture make-t "$out/unit_slot_lock.t" "$work/unit_slot_lock.tga" --format 8 --no-mips >/dev/null
# The potions' picture in the item slots (64 x 64).
"$zptool" texture make procedural --size 64x64 --format 5 --fill-rgb A02030 --noise E06070 0.3 --seed 12 \
  --fill-alpha 255 --radial 0.5 0.55 0.2 0.45 255 0 --out "$work/item_potion.tga" >/dev/null
"$zptool" texture make-t "$out/item_potion.t" "$work/item_potion.tga" --format 8 --no-mips >/dev/null
# The story crown's picture in the item slots (64 x 64).
"$zptool" texture make procedural --size 64x64 --format 5 --fill-rgb B08020 --noise F0D060 0.3 --seed 13 \
  --fill-alpha 255 --radial 0.5 0.5 0.25 0.5 255 0 --out "$work/item_crown.tga" >/dev/null
"$zptool" texture make-t "$out/item_crown.t" "$work/item_crown.tga" --format 8 --no-mips >/dev/null
# The race banners' pictures in the item slots (64 x 64): a cloth of the
# race's colour, brighter at its middle.
banner() {
  "$zptool" texture make procedural --size 64x64 --format 5 --fill-rgb "$2" --noise "$3" 0.25 --seed "$4" \
    --fill-alpha 255 --radial 0.5 0.45 0.2 0.6 255 120 --out "$work/$1.tga" >/dev/null
  "$zptool" texture make-t "$out/$1.t" "$work/$1.tga" --format 8 --no-mips >/dev/null
}
banner item_banner_empire 2040A0 80A0F0 14
banner item_banner_legions 801010 E04030 15
banner item_banner_elves 207030 60C070 16
# The skills of the race leaders' skill grid (32 x 32), as the grid, the
# skill bar and the unit card show them.
icon skill_pathfinder --fill-rgb 306030 --noise 80C060 0.3 --seed 21 --fill-alpha 255 --radial 0.5 0.5 0.15 0.6 255 40
icon skill_leadership --fill-rgb 806020 --noise E0C060 0.3 --seed 22 --fill-alpha 255 --radial 0.5 0.5 0.15 0.6 255 40
icon skill_swiftness --fill-rgb 206080 --noise 60C0E0 0.3 --seed 23 --fill-alpha 255 --radial 0.5 0.5 0.15 0.6 255 40
icon skill_firebolt --fill-rgb A03010 --noise F08020 0.3 --seed 24 --fill-alpha 255 --radial 0.5 0.5 0.15 0.6 255 40
# Their dimmed pictures for cells not taken yet.
icon skill_pathfinder_off --fill-rgb 203020 --noise 405838 0.3 --seed 25 --fill-alpha 255 --radial 0.5 0.5 0.15 0.6 255 40
icon skill_leadership_off --fill-rgb 403018 --noise 685830 0.3 --seed 26 --fill-alpha 255 --radial 0.5 0.5 0.15 0.6 255 40
icon skill_swiftness_off --fill-rgb 182838 --noise 305868 0.3 --seed 27 --fill-alpha 255 --radial 0.5 0.5 0.15 0.6 255 40
icon skill_firebolt_off --fill-rgb 481808 --noise 704018 0.3 --seed 28 --fill-alpha 255 --radial 0.5 0.5 0.15 0.6 255 40
