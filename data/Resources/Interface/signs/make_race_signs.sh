#!/usr/bin/env bash
# Draws the race signs ("sign_common_sign<race>.t", 64 x 64) that the stat
# inventory shows beside a unit: a disc in the race's colour, made as TGA by
# "zptool texture make" and turned into ".t" (A8R8G8B8, one level).
# Usage: make_race_signs.sh [ZPTOOL [OUT_DIR]]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
zptool="${1:-$root/build/tools/zptool/zptool}"
out="${2:-$here}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sign() {
  local race="$1" colour="$2" light="$3" seed="$4"
  "$zptool" texture make procedural --size 64x64 --format 5 --fill-rgb "$colour" --noise "$light" 0.3 \
    --seed "$seed" --fill-alpha 255 --radial 0.5 0.5 0.35 0.48 255 0 --out "$work/$race.tga" >/dev/null
  "$zptool" texture make-t "$out/sign_common_sign$race.t" "$work/$race.tga" --format 8 --no-mips >/dev/null
}
sign neutral 808080 B0B0B0 21
sign empire 2050C0 6080E0 22
sign elves 20A050 60D090 23
sign legions B02020 E06040 24
sign dwarves C08030 E0B060 25
sign undead 6040A0 9070D0 26
