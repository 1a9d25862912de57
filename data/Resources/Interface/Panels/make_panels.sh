#!/usr/bin/env bash
# Draws the loading screen's textures with zptool: pictures made as TGA files
# by "texture make", turned into the engine's ".t" files by "texture make-t".
# - loading_picture.t: the sample loading picture (512 x 512);
# - loading_border_top.t, loading_border_bottom.t: the strips above and below
#   the picture (512 x 64);
# - panel_loadingarena_textback.t: the panel behind the "Loading" text
#   (256 x 32, with alpha).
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

draw picture.tga --size 512x512 --format 5 --fill-rgb 284060 --fill-alpha 255 --noise 506080 0.4 --seed 11 \
  --filter 8 3 --radial 0.5 0.45 0.05 0.7 255 160
"$zptool" texture make-t "$out/loading_picture.t" "$work/picture.tga" --format 5 >/dev/null
draw top.tga --size 512x64 --format 5 --fill-rgb 705020 --fill-alpha 255 --noise A08040 0.3 --seed 5 \
  --radial 0.5 1.0 0.1 1.2 255 128
"$zptool" texture make-t "$out/loading_border_top.t" "$work/top.tga" --format 5 --no-mips >/dev/null
draw bottom.tga --size 512x64 --format 5 --fill-rgb 705020 --fill-alpha 255 --noise A08040 0.3 --seed 6 \
  --radial 0.5 0.0 0.1 1.2 255 128
"$zptool" texture make-t "$out/loading_border_bottom.t" "$work/bottom.tga" --format 5 --no-mips >/dev/null
draw panel.tga --size 256x32 --format 5 --fill-rgb 101418 --fill-alpha 200 --radial 0.2 0.5 0.1 0.9 220 40
"$zptool" texture make-t "$out/panel_loadingarena_textback.t" "$work/panel.tga" --format 5 --no-mips >/dev/null
