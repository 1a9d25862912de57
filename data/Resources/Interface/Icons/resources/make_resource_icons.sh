#!/usr/bin/env bash
# Draws the resource icons of the item-received box with zptool: 32 x 32
# pictures made as TGA files by "texture make", turned into the engine's
# ".t" files (DXT5, one level) by "texture make-t". Mira has no icon.
# Usage: make_resource_icons.sh [ZPTOOL [OUT_DIR]]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../../.." && pwd)"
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
icon icon_resource_gold --fill-rgb C09020 --noise F0D060 0.3 --seed 11 --fill-alpha 255 --radial 0.5 0.5 0.2 0.7 255 0
icon icon_resource_stone --fill-rgb 707070 --noise A0A0A0 0.3 --seed 12 --fill-alpha 255 --radial 0.5 0.5 0.2 0.7 255 0
icon icon_resource_mlife --fill-rgb 30A040 --noise 80E090 0.3 --seed 13 --fill-alpha 255 --radial 0.5 0.5 0.2 0.7 255 0
icon icon_resource_mfire --fill-rgb B02010 --noise F06030 0.3 --seed 14 --fill-alpha 255 --radial 0.5 0.5 0.2 0.7 255 0
icon icon_resource_mearth --fill-rgb 506020 --noise A0B050 0.3 --seed 15 --fill-alpha 255 --radial 0.5 0.5 0.2 0.7 255 0
icon icon_resource_mrunes --fill-rgb 2040B0 --noise 6090F0 0.3 --seed 16 --fill-alpha 255 --radial 0.5 0.5 0.2 0.7 255 0
icon icon_resource_mdeath --fill-rgb 402050 --noise 806090 0.3 --seed 17 --fill-alpha 255 --radial 0.5 0.5 0.2 0.7 255 0
