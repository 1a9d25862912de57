#!/usr/bin/env bash
# Draws the loading screen's textures with zptool: pictures made as TGA files
# by "texture make", turned into the engine's ".t" files by "texture make-t".
# The screen's layout is drawn for a 1024-unit-high design in which the
# picture fills 824 units between two 100-unit margins, so the sizes below
# follow the picture's 1024 texels:
# - loading_picture.t: the sample loading picture (1024 x 1024, DXT1, one
#   level: it is drawn unfiltered at about its own size);
# - loading_border_top.t, loading_border_bottom.t: the strips above and below
#   the picture (512 x 128, DXT5, fading out away from the picture); 128
#   texels at the picture's scale cover the 100-unit margin;
# - panel_loadingarena_textback.t: the panel behind the "Loading" text
#   (512 x 64, DXT5, with alpha), room for the text at 30 units.
# The steps of "texture make" run in their command-line order and the noise
# writes whole texels, alpha too, so the alpha is set after it.
# Usage: make_panels.sh [ZPTOOL [OUT_DIR]]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
zptool="${1:-$root/build/tools/zptool/zptool}"
out="${2:-$here}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
draw() { local name="$1"; shift; "$zptool" texture make procedural "$@" --out "$work/$name" >/dev/null; }

draw picture.tga --size 1024x1024 --format 5 --fill-rgb 284060 --noise 506080 0.4 --seed 11 --filter 8 3 \
  --fill-alpha 255
"$zptool" texture make-t "$out/loading_picture.t" "$work/picture.tga" --format 6 --no-mips >/dev/null
draw top.tga --size 512x128 --format 5 --fill-rgb 705020 --noise A08040 0.3 --seed 5 --fill-alpha 255 \
  --radial 0.5 1.0 0.1 1.2 255 128
"$zptool" texture make-t "$out/loading_border_top.t" "$work/top.tga" --format 8 --no-mips >/dev/null
draw bottom.tga --size 512x128 --format 5 --fill-rgb 705020 --noise A08040 0.3 --seed 6 --fill-alpha 255 \
  --radial 0.5 0.0 0.1 1.2 255 128
"$zptool" texture make-t "$out/loading_border_bottom.t" "$work/bottom.tga" --format 8 --no-mips >/dev/null
draw panel.tga --size 512x64 --format 5 --fill-rgb 101418 --fill-alpha 200 --radial 0.2 0.5 0.1 0.9 220 40
"$zptool" texture make-t "$out/panel_loadingarena_textback.t" "$work/panel.tga" --format 8 --no-mips >/dev/null
