#!/usr/bin/env bash
# Writes the meadow sample: the pictures of scripts/make_meadow.py turned into
# ".t" files (Resources/grass_green.t, the grass atlas; Resources/megapoloska.t,
# the road; Resources/Scenery/meadow_ground.t and grass_model.t), the meshes
# of data/Sources/Scenery (the ground and two grass models) and
# Resources/Scenes/meadow.scene: data/Sources/Scenes/meadow.scene with its
# grass fields painted by the listing below through "zptool scenery grass
# paint" (each field with its own seed, so the same listing gives the same
# items). Change the listing or the source scene and run this again.
# Usage: scripts/make_meadow.sh [ZPTOOL]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
zptool="${1:-$root/build/tools/zptool/zptool}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 "$root/scripts/make_meadow.py" pictures "$work"
mkdir -p "$root/data/Resources/Scenery"
"$zptool" texture make-t "$root/data/Resources/grass_green.t" "$work/grass_green.tga" --format 5 >/dev/null
"$zptool" texture make-t "$root/data/Resources/megapoloska.t" "$work/megapoloska.tga" --format 5 >/dev/null
"$zptool" texture make-t "$root/data/Resources/Scenery/meadow_ground.t" "$work/meadow_ground.tga" --format 5 >/dev/null
"$zptool" texture make-t "$root/data/Resources/Scenery/grass_model.t" "$work/grass_model.tga" --format 5 >/dev/null
for listing in "$root"/data/Sources/Scenery/*.g.txt; do
  name="$(basename "$listing" .txt)"
  "$zptool" mesh build "$root/data/Resources/Scenery/$name" "$listing"
done

# The listing: field, seed, then the strokes (--paint X,Z,R or --erase X,Z,R)
# in order; the erase strokes keep the roads clear.
road_clear="--erase -10,-2.7,1.4 --erase -8,-2,1.4 --erase -6,-1,1.4 --erase -4.5,0.3,1.4 --erase -3,0.2,1.4
  --erase -1.5,0,1.6 --erase 0,0,1.8 --erase 0,1.5,1.6 --erase 1,4,1.4 --erase 2.5,6.4,1.4 --erase 4.5,7.5,1.4
  --erase 6.5,8.3,1.4 --erase 8.5,9.6,1.4 --erase 10,11,1.4"
listing=(
  "meadow_sprites 11 --paint -6,-7,3 --paint -2,-6,3 --paint 3,-6,3 --paint 7,-3,3 --paint 6,2,3
     --paint -7,4,3 --paint -3,6,3 --paint -8,-9,2.5 --paint 8,-8,3 --paint 1,-1,3 --paint -9,8,2 $road_clear"
  "meadow_flowers 23 --paint -5,-6,3 --paint 5,-4,3 --paint -6,5,3 --paint 6,3,2.5 $road_clear"
  "meadow_tufts 37 --paint -2,-8,3 --paint 8,-6,3 --paint -8,0,3 --paint 3,1,3 --paint -3,8,3 $road_clear"
)
scene="$root/data/Sources/Scenes/meadow.scene"
step=0
for entry in "${listing[@]}"; do
  read -r -a words <<<"$entry"
  step=$((step + 1))
  out="$work/meadow_$step.scene"
  # shellcheck disable=SC2068
  "$zptool" scenery grass paint "$scene" --name "${words[0]}" --target ground --seed "${words[1]}" \
    ${words[@]:2} --out "$out" >/dev/null
  scene="$out"
done
cp "$scene" "$root/data/Resources/Scenes/meadow.scene"
