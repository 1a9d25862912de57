#!/usr/bin/env bash
# Draws the loading pictures of arena starts with zptool (the arena list's
# "arena_splash_screen" lines name them): pictures made as TGA files by
# "texture make", turned into the engine's ".t" files by "texture make-t"
# (256 x 256, DXT1, one level; the loading screen stretches them):
# - splash_plane.t: an open field, green and brown;
# - splash_town.t: a town, grey stone;
# - splash_water.t: water and dungeon arenas, dark blue.
# Usage: make_splash.sh [ZPTOOL [OUT_DIR]]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
zptool="${1:-$root/build/tools/zptool/zptool}"
out="${2:-$here}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
draw() {
  local name="$1"; shift
  "$zptool" texture make procedural --size 256x256 --format 5 "$@" --fill-alpha 255 --out "$work/$name.tga" >/dev/null
  "$zptool" texture make-t "$out/$name.t" "$work/$name.tga" --format 6 --no-mips >/dev/null
}
draw splash_plane --fill-rgb 3C6A2A --noise 7A5A30 0.35 --seed 21 --filter 8 2
draw splash_town --fill-rgb 6E6A66 --noise A09C96 0.3 --seed 22 --filter 8 2
draw splash_water --fill-rgb 1A3050 --noise 3070A0 0.4 --seed 23 --filter 8 2
