#!/usr/bin/env bash
# Writes Resources/Scenes/brushes.scene, the geometry-brush sample:
# data/Sources/Scenes/brushes.scene (a ground and an empty geometry-brush
# object) with nodes of the three brushes of
# Resources/Maps/GBrushes/gbrushes.gbs painted through "zptool scenery gbrush
# paint" (rocks, bushes on their 2 x 2 grid, fences of varied size), one
# brush after the other with its own seed. Change the listing or the source
# scene and run this again.
# Usage: scripts/make_brushes.sh [ZPTOOL]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
zptool="${1:-$root/build/tools/zptool/zptool}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
listing=(
  "0 5 --paint -4,0.2,-3 --paint -1.5,0.2,-4 --paint 1.5,0.2,-3.5 --paint 4,0.2,-2.5"
  "1 7 --paint -5.3,0.2,1.2 --paint -3.1,0.2,1.9 --paint -1,0.2,1.1 --paint 1.2,0.2,2.8 --paint 3.3,0.2,1.4 --paint 5.1,0.2,2.2"
  "2 9 --paint -4.5,0.2,5 --paint -2.5,0.2,5.2 --paint -0.5,0.2,5 --paint 1.5,0.2,5.3 --paint 3.5,0.2,5 --octree"
)
scene="$root/data/Sources/Scenes/brushes.scene"
step=0
for entry in "${listing[@]}"; do
  read -r brush seed strokes <<<"$(echo $entry)"
  out="$work/step$step.scene"
  # shellcheck disable=SC2086
  "$zptool" scenery gbrush paint "$scene" --brush "$brush" --seed "$seed" $strokes --save "$out" \
    --program "$root/data" >/dev/null
  scene="$out"
  step=$((step + 1))
done
cp "$scene" "$root/data/Resources/Scenes/brushes.scene"
