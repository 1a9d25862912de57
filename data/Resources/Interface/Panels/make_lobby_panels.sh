#!/usr/bin/env bash
# Draws the lobby screens' textures with zptool ("texture make", then
# "texture make-t"):
# - panel_mp_gold.t, panel_mp_gray.t: the background of a player row of a
#   ready and of a waiting player (256 x 32, DXT1);
# - avatar_ai.t, avatar_none.t: the avatar of a computer side and of a player
#   without one (64 x 64, DXT1), named by the layout macros NML_AI_AVATAR and
#   NML_NO_AVATAR.
# Usage: make_lobby_panels.sh [ZPTOOL [OUT_DIR]]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
zptool="${1:-$root/build/tools/zptool/zptool}"
out="${2:-$here}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
draw() { local name="$1"; shift; "$zptool" texture make procedural "$@" --out "$work/$name" >/dev/null; }
make_t() { "$zptool" texture make-t "$out/$1" "$work/$2" --format 6 --no-mips >/dev/null; }

draw gold.tga --size 256x32 --format 5 --fill-rgb 806020 --noise B09040 0.3 --seed 21 --fill-alpha 255
make_t panel_mp_gold.t gold.tga
draw gray.tga --size 256x32 --format 5 --fill-rgb 404850 --noise 606870 0.3 --seed 22 --fill-alpha 255
make_t panel_mp_gray.t gray.tga
draw ai.tga --size 64x64 --format 5 --fill-rgb 203050 --radial 0.5 0.5 0.1 0.5 255 255 --noise 4070C0 0.5 --seed 23 \
  --fill-alpha 255
make_t avatar_ai.t ai.tga
draw none.tga --size 64x64 --format 5 --fill-rgb 505050 --noise 909090 0.4 --seed 24 --fill-alpha 255
make_t avatar_none.t none.tga
